// The .zip of every result: fflate's zipSync, loaded by the worker when a .zip is first asked for,
// so that the first screen does not wait for it.
import {zipSync} from 'fflate';

self.zibZipSync = zipSync;
