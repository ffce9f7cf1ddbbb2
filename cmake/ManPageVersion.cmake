# cmake -DSOURCE=man/zibfile.1 -DOUTPUT=build/man/zibfile.1 -DVERSION=1.1.0 -P ManPageVersion.cmake
# Copies a manual page, putting VERSION into the "zib" field of its .TH line (the pages carry no
# version of their own: it lives in include/zib.h alone).
file(READ ${SOURCE} page)
string(REGEX MATCH "(^|\n)\\.TH [^\n]*" title "${page}")
if(title)
  string(REGEX REPLACE "\"zib( [0-9][0-9.]*)?\"" "\"zib ${VERSION}\"" versioned "${title}")
  string(REPLACE "${title}" "${versioned}" page "${page}")
endif()
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT} "${page}")
