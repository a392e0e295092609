"""The example of the README's "Python" section, run by the package's tests: keep the two the same.

    python3 receipt.py tcp://192.0.2.10
"""
import sys

import ravo

uri = sys.argv[1] if len(sys.argv) > 1 else "tcp://127.0.0.1:9100"
logo = bytes([0, 0, 0, 255]) * 64 * 16  # 64 x 16 black pixels, RGBA

job = (ravo.Job("80mm")
       .align(ravo.ALIGN_CENTER)
       .image(logo, width=64, height=16)
       .style(ravo.STYLE_BOLD | ravo.STYLE_DOUBLE_WIDTH).text("Café crème\n")
       .style(0).align(ravo.ALIGN_LEFT)
       .text("1 x Croissant      1,20 €\n")
       .barcode(ravo.BARCODE_EAN13, "400638133393")
       .qr("https://example.com/receipt/42", module_size=6)
       .cut(partial=True))

try:
    with ravo.Printer(uri, timeout=2000) as printer:
        status = printer.status()
        print("printer:", status)  # "online", or "offline, paper out, ..."
        if not status.ready:
            sys.exit(3)
        printer.send(job)
except ravo.RavoError as error:  # an OSError too when the system refused: error.errno
    print("ravo:", error, file=sys.stderr)
    sys.exit(1)
print(len(job.bytes()), "bytes sent, libravo", ravo.version())
