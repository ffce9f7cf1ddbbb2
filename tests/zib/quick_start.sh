# The README's quick start, run line by line by the zib tests in a folder holding an asset tree
# (assets/) and the examples, each line to succeed.
zib pack -r -o packed --manifest packed/manifest.json assets     # every file below assets/
zib pack -r -u --rate 11025 -o packed --manifest packed/manifest.json assets  # sounds at 11025 Hz
zib test --manifest packed/manifest.json                         # unchanged since packed?
zib unpack --manifest packed/manifest.json -o restored           # back, under their own names
