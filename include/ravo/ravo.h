/* libravo: ESC/POS receipt printers from C and C++.
 *
 * Results: a call returns >= 0 on success (a count where the call says so) and one of the RAVO_ERR_
 * codes below on failure. No call throws; every call may be made from any thread, and a job used by two
 * threads at once is serialised inside (the calls of one thread still come out in its order).
 *
 * Jobs: a receipt is built in memory, command after command, and its bytes are then written in one
 * piece. A call that refuses its input adds nothing to the job.
 */
#ifndef RAVO_RAVO_H
#define RAVO_RAVO_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(RAVO_BUILDING_RAVO)
#define RAVO_PUBLIC __declspec(dllexport)
#else
#define RAVO_PUBLIC __declspec(dllimport)
#endif
#else
#define RAVO_PUBLIC __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define RAVO_OK 0
#define RAVO_ERR_ARGUMENT -1    /* null, out of range, malformed URI, invalid UTF-8 ... */
#define RAVO_ERR_NOT_FOUND -2   /* no such device, host or file */
#define RAVO_ERR_REFUSED -3     /* connection refused, device busy */
#define RAVO_ERR_TIMEOUT -4     /* the time-out passed first */
#define RAVO_ERR_CLOSED -5      /* the printer hung up */
#define RAVO_ERR_IO -6          /* any other operating-system error */
#define RAVO_ERR_NO_MEMORY -7   /* memory ran out */
#define RAVO_ERR_UNSUPPORTED -8 /* not on this platform or profile */
#define RAVO_ERR_PICTURE -9     /* undecodable or unusable picture */
#define RAVO_ERR_CANCELLED -10  /* ended by a cancel from another thread */

/* The project's version, "MAJOR.MINOR.PATCH". */
RAVO_PUBLIC const char* ravo_version(void);

/* The words for a result: never NULL; "success" for RAVO_OK and for any count (> 0), "unknown result"
 * for a negative value that is none of the above. */
RAVO_PUBLIC const char* ravo_strerror(int result);

/* Printers. A printer is opened from a URI:
 *   tcp://HOST[:PORT]     a name, an IPv4 literal or a bracketed IPv6 literal; port 9100 when left out
 *   serial:NAME[?baud=N]  COM3 or /dev/ttyUSB0; 9600 baud when left out; 8 data bits, no parity, 1 stop bit
 *   lpt:NAME              a parallel port
 *   usb: or usb:VVVV:PPPP the first printer found, or the one with these hexadecimal ids
 *   file:PATH             bytes are written to the file, created or truncated
 * Anything else is RAVO_ERR_ARGUMENT. Time-outs are milliseconds: 0 does not wait, a negative one is
 * RAVO_ERR_ARGUMENT. A printer used by several threads at once serialises their transfers. */
typedef struct ravo_printer ravo_printer;

/* Opens the printer at uri into *printer (NULL on failure). timeout_ms bounds the connection. */
RAVO_PUBLIC int ravo_open(const char* uri, int timeout_ms, ravo_printer** printer);

/* Ends a transfer under way and closes the printer; NULL is fine. */
RAVO_PUBLIC void ravo_close(ravo_printer* printer);

/* Writes length bytes: RAVO_OK when all were sent, RAVO_ERR_TIMEOUT when the printer did not take them
 * all within timeout_ms (what went before stays sent). */
RAVO_PUBLIC int ravo_write(ravo_printer* printer, const void* data, size_t length, int timeout_ms);

/* Reads what the printer sent, up to capacity bytes, as soon as any have come: the count (> 0), or
 * RAVO_ERR_TIMEOUT when none came in time, RAVO_ERR_CLOSED when the printer hung up, RAVO_ERR_UNSUPPORTED
 * for a file. */
RAVO_PUBLIC int ravo_read(ravo_printer* printer, void* buffer, size_t capacity, int timeout_ms);

/* From another thread: the write or read under way ends with RAVO_ERR_CANCELLED; later ones are not
 * affected. */
RAVO_PUBLIC int ravo_cancel(ravo_printer* printer);

/* errno (Linux) or GetLastError (Windows) of this printer's last failure, 0 when there was none. For
 * NULL: that of the calling thread's last failed ravo_open. */
RAVO_PUBLIC int ravo_os_error(const ravo_printer* printer);

/* Status, decoded from the answers to DLE EOT 1, 2, 3 and 4. Each flag is 0 or 1. */
typedef struct ravo_status {
  unsigned char raw[4]; /* answers to DLE EOT 1, 2, 3, 4 */
  int online, cover_open, feed_button, paper_near_end, paper_out, drawer_high, error, cutter_error, unrecoverable_error,
      auto_recoverable_error;
} ravo_status;

/* Asks the printer for DLE EOT 1, 2, 3 and 4 and decodes the answers into *status, all within
 * timeout_ms. Bytes that cannot be status answers (automatic status back, an echo) are skipped.
 * RAVO_ERR_TIMEOUT when an answer does not come in time; RAVO_ERR_UNSUPPORTED, with nothing written,
 * for a file. */
RAVO_PUBLIC int ravo_query_status(ravo_printer* printer, int timeout_ms, ravo_status* status);

/* The flags in words into buffer, NUL-terminated, "online" or "offline" first and then each condition
 * present ("online, paper near end"): the length without the NUL, or RAVO_ERR_ARGUMENT for a NULL
 * argument or a buffer too small (which then holds an empty string if capacity > 0). */
RAVO_PUBLIC int ravo_status_text(const ravo_status* status, char* buffer, size_t capacity);

/* Text style, an OR of these; 0 is plain. _UNDERLINE and _DOUBLE_UNDERLINE exclude each other. */
#define RAVO_STYLE_BOLD 0x01u
#define RAVO_STYLE_UNDERLINE 0x02u
#define RAVO_STYLE_DOUBLE_UNDERLINE 0x04u
#define RAVO_STYLE_REVERSE 0x08u
#define RAVO_STYLE_DOUBLE_WIDTH 0x10u
#define RAVO_STYLE_DOUBLE_HEIGHT 0x20u
#define RAVO_STYLE_FONT_B 0x40u
#define RAVO_STYLE_UPSIDE_DOWN 0x80u

/* Alignment of text, barcodes, QR codes and pictures. */
#define RAVO_ALIGN_LEFT 0
#define RAVO_ALIGN_CENTER 1
#define RAVO_ALIGN_RIGHT 2

/* Barcode symbologies. */
#define RAVO_BARCODE_UPCA 0
#define RAVO_BARCODE_UPCE 1
#define RAVO_BARCODE_EAN13 2
#define RAVO_BARCODE_EAN8 3
#define RAVO_BARCODE_CODE39 4
#define RAVO_BARCODE_ITF 5
#define RAVO_BARCODE_CODABAR 6
#define RAVO_BARCODE_CODE93 7
#define RAVO_BARCODE_CODE128 8

/* QR code error correction levels: about 7 %, 15 %, 25 %, 30 % of the symbol recoverable. */
#define RAVO_QR_L 0
#define RAVO_QR_M 1
#define RAVO_QR_Q 2
#define RAVO_QR_H 3

/* How grey becomes dots. */
#define RAVO_DITHER_THRESHOLD 0       /* a dot where the grey is below half */
#define RAVO_DITHER_FLOYD_STEINBERG 1 /* error diffusion, for photographs */
#define RAVO_DITHER_ATKINSON 2        /* error diffusion keeping more contrast */
#define RAVO_DITHER_BAYER 3           /* ordered 4 x 4 pattern */

typedef struct ravo_job ravo_job;

/* A new job for the printer profile named ("80mm", "58mm", "80mm-cjk", "58mm-cjk"; NULL is "80mm"),
 * holding ESC @ (initialise). RAVO_ERR_ARGUMENT for an unknown profile or a NULL job pointer. */
RAVO_PUBLIC int ravo_job_new(const char* profile, ravo_job** job);

/* Frees the job; NULL is fine. */
RAVO_PUBLIC void ravo_job_free(ravo_job* job);

/* UTF-8 text in the profile's code pages ('\n' ends a line): how many characters no code page of the
 * profile holds and that were sent as '?'. Invalid UTF-8 is RAVO_ERR_ARGUMENT. */
RAVO_PUBLIC int ravo_job_text(ravo_job* job, const char* utf8);

/* The style of the text that follows (RAVO_STYLE_ flags), until the next call. */
RAVO_PUBLIC int ravo_job_style(ravo_job* job, unsigned style);

/* The alignment of what follows (RAVO_ALIGN_), until the next call. The printer applies it at the
 * start of a line. */
RAVO_PUBLIC int ravo_job_align(ravo_job* job, int align);

/* Prints the line started, if any, and feeds lines lines (0 to 255): ESC d. */
RAVO_PUBLIC int ravo_job_feed(ravo_job* job, int lines);

/* A barcode (RAVO_BARCODE_), its data checked against the symbology: digits, lengths, check digits.
 * A check digit left out of UPC-A (11 digits), EAN-13 (12) or EAN-8 (7) is added by the printer; a
 * wrong one is RAVO_ERR_ARGUMENT. CODE128 data may start with a code set, {A, {B or {C (set B when none is
 * given); in set C each pair is given as its two digits ("{C123456"). Printed on a line of its own, at the
 * current alignment. */
RAVO_PUBLIC int ravo_job_barcode(ravo_job* job, int symbology, const char* data);

/* A QR code (model 2) of data (1 to 7089 bytes), modules of module_size dots (1 to 16), error
 * correction ec_level (RAVO_QR_), at the current alignment. */
RAVO_PUBLIC int ravo_job_qr(ravo_job* job, const char* data, int module_size, int ec_level);

/* A PDF417 symbol of data (1 to 2710 bytes) in columns data columns (1 to 30, 0 chosen by the printer),
 * error correction level ec_level (0 to 8), rows chosen by the printer, at the current alignment. */
RAVO_PUBLIC int ravo_job_pdf417(ravo_job* job, const char* data, int columns, int ec_level);

/* A picture file (the formats the platform reads: PNG, JPEG, GIF, BMP), dithered (RAVO_DITHER_) and
 * narrowed to the profile's width when wider. RAVO_ERR_NOT_FOUND when there is no such file,
 * RAVO_ERR_PICTURE when it cannot be decoded. */
RAVO_PUBLIC int ravo_job_image_file(ravo_job* job, const char* path, int dither);

/* A picture from memory: height rows of width pixels of 4 bytes (red, green, blue, alpha), each row
 * stride bytes after the last (at least 4 * width). Transparent pixels are laid over white. */
RAVO_PUBLIC int ravo_job_image_rgba(ravo_job* job, const unsigned char* rgba, int width, int height, int stride,
                                    int dither);

/* Ends the current line, feeds it past the cutter and cuts: fully (partial 0) or leaving a point
 * uncut (partial 1). */
RAVO_PUBLIC int ravo_job_cut(ravo_job* job, int partial);

/* A pulse that opens the cash drawer on connector pin 2 (pin 0) or pin 5 (pin 1). */
RAVO_PUBLIC int ravo_job_drawer(ravo_job* job, int pin);

/* Bytes as they are. The job does not interpret them: bytes that change the printer's code page or
 * reset it leave the job's text encoding unaware of the change. */
RAVO_PUBLIC int ravo_job_raw(ravo_job* job, const void* bytes, size_t length);

/* The job's bytes and their count in *length (when length is not NULL). The pointer is valid until the
 * job is next changed or freed. NULL (and 0) for a NULL job. */
RAVO_PUBLIC const unsigned char* ravo_job_bytes(const ravo_job* job, size_t* length);

/* Writes the job's bytes to the printer in one write (see ravo_write). */
RAVO_PUBLIC int ravo_send(ravo_printer* printer, const ravo_job* job, int timeout_ms);

/* A network printer that answered a discovery. The texts are NUL-terminated. */
typedef struct ravo_network_printer {
  char ip[16];      /* "192.0.2.10" */
  char mac[18];     /* "00-11-22-33-44-55" */
  char mask[16];    /* "255.255.255.0" */
  char gateway[16]; /* "192.0.2.1" */
  int port;         /* the port it prints on, usually 9100 */
  unsigned char setting;
} ravo_network_printer;

/* Asks the printers of the local segment to answer (a UDP broadcast from and to port 9000) and
 * collects their answers for wait_ms, whatever arrives, then returns. Returns how many printers
 * answered, one each however often it answered (its first answer, counted up to 65536), in the order
 * they first answered; the first capacity of them are stored in found (which may be NULL when capacity
 * is 0). RAVO_ERR_ARGUMENT for a negative wait_ms or capacity, or a NULL found with capacity > 0;
 * RAVO_ERR_IO when the discovery port cannot be bound (another program, or another discovery under way,
 * holds it) or the request cannot be sent. */
RAVO_PUBLIC int ravo_discover(int wait_ms, ravo_network_printer* found, int capacity);

/* Gives the printer with this MAC ("00-11-22-33-44-55", or with colons) new network settings by
 * broadcast, with its setting byte (0 to 255): RAVO_OK once the datagram is sent (no printer confirms it:
 * discover again to see the change). RAVO_ERR_ARGUMENT, with nothing sent, when a text is not an address
 * of its kind ("192.0.2.10") or the setting is out of range; RAVO_ERR_IO when it cannot be sent. */
RAVO_PUBLIC int ravo_set_network(const char* mac, const char* ip, const char* mask, const char* gateway,
                                 int setting);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* Every printer command of the library as a job member: ravo_job_ and the command's name. */
#include <ravo/ravo_commands.h>

#endif /* RAVO_RAVO_H */
