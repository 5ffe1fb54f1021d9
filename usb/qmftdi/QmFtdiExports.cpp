// libqmftdi.so: the D2XX entry points over the packaged libftdi1, so the
// program talks to the instrument's FTDI bridge without the vendor's library.
#include "../FtdiD2xx.h"
#include "link/D2xxExports.h"

LMR_D2XX_EXPORTS(lmr::usb::ftd2xx)
