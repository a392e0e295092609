// uniprintBarcode: a bare GS k through the unified writer, in two writes (see commands/barcodes.h).

#include "commands/barcodes.h"
#include "export_bodies.h"
#include "frame/deliver.h"

int ravo::body::uniprintBarcode(int handle, int barcodeType, char* barcodeData) {
  return ravo::frame::deliver(uniWrite, handle, ravo::commands::printBarcode(barcodeType, barcodeData));
}
