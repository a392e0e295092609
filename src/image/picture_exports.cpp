// The exported picture prints addressed by unified handle or USB port id. Built once uniWrite and
// WriteUsb are: each looks its id up in the table its writer uses.

#include "export_bodies.h"
#include "image/picture_prints.h"
#include "ports/registries.h"

namespace {

bool unified_handle_open(int handle) { return ravo::ports::unified_handles.find(handle).has_value(); }
bool usb_port_open(int port) { return ravo::ports::usb_ports.find(port).has_value(); }

}  // namespace

int ravo::body::uniPrintImg1b2a(int handle, char* path) {
  return ravo::image::print_column_bands(uniWrite, unified_handle_open, handle, path);
}

int ravo::body::uniPrintImg1d76(int handle, char* path, int third) {
  return ravo::image::print_raster_image(uniWrite, unified_handle_open, handle, path, third);
}

int ravo::body::usbPrintImg1d76(int port, char* path, int widthIndex) {
  return ravo::image::print_usb_raster_image(WriteUsb, usb_port_open, port, path, widthIndex);
}
