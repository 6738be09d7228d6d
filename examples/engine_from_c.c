/* Using the engine from C: open a PDF file, count its pages, draw its first
   page into a raster of our own and close everything again.

     engine_from_c FILE.pdf

   Prints the page count and how many pixels of the first page are not white;
   exits 0 when all went well. */
#include "quorvel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The engine takes paths as zero-terminated UTF-16; the command line is
   UTF-8. Null for malformed UTF-8. The caller frees the result. */
static char16_t* utf16FromUtf8(const char* text)
{
    size_t length = strlen(text);
    char16_t* out = malloc((length + 1) * sizeof(char16_t));
    size_t n = 0;
    for (size_t i = 0; out && i < length;) {
        unsigned char c = (unsigned char)text[i];
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || length - i <= (size_t)extra) {
            free(out);
            return NULL;
        }
        unsigned long code = extra == 0 ? c : (unsigned long)(c & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | ((unsigned char)text[i + (size_t)k] & 0x3F);
        i += (size_t)extra + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out[n++] = (char16_t)(0xD800 + (code >> 10));
            out[n++] = (char16_t)(0xDC00 + (code & 0x3FF));
        } else {
            out[n++] = (char16_t)code;
        }
    }
    if (out)
        out[n] = 0;
    return out;
}

/* Draws page 1 fitted into a 200 x 200 raster and counts the pixels that are
   not white; -1 when the drawing fails. */
static long drawFirstPage(PdfDocHandle* handle)
{
    enum { kSide = 200 };
    uint8_t* pixels = malloc(4 * kSide * kSide);
    if (!pixels)
        return -1;
    memset(pixels, 0xFF, 4 * kSide * kSide);
    RasterDeviceContext dc = {pixels, kSide, kSide, 4 * kSide, 96, 96};
    long marked = -1;
    /* Pdf2HDC answers the number of the page it drew. */
    if (Pdf2HDC(handle, &dc, 0, 0, kSide, kSide, 0, 1, 1, 1, 0, 0, 0, 1) == 1) {
        marked = 0;
        for (size_t i = 0; i < 4 * kSide * kSide; i += 4)
            marked += pixels[i] != 0xFF || pixels[i + 1] != 0xFF || pixels[i + 2] != 0xFF;
    }
    free(pixels);
    return marked;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: engine_from_c FILE.pdf\n");
        return 2;
    }
    /* PdfInit before any other export that touches documents. */
    if (PdfInit() != PDF_INIT_DONE) {
        fprintf(stderr, "the engine could not start\n");
        return 1;
    }
    char16_t* path = utf16FromUtf8(argv[1]);
    int status = 1;
    /* The handle is ours, zero-filled; PdfDocInit fills it, PdfDocFree empties it. */
    PdfDocHandle handle;
    memset(&handle, 0, sizeof handle);
    int32_t opened = path ? PdfDocInit(&handle, path, 0, NULL, 0) : PDF_OPEN_UNREADABLE;
    if (opened == PDF_OPEN_DONE) {
        int32_t pages = PdfDocGetPageCount(&handle);
        long marked = drawFirstPage(&handle);
        printf("pages: %d\nmarked pixels of page 1: %ld\n", (int)pages, marked);
        status = pages > 0 && marked > 0 ? 0 : 1;
    } else {
        fprintf(stderr, "not opened: %d\n", (int)opened);
    }
    /* After any result of PdfDocInit but PDF_OPEN_NULL_HANDLE the handle is freed. */
    if (path && PdfDocFree(&handle) != PDF_DOC_DONE && opened == PDF_OPEN_DONE)
        status = 1;
    free(path);
    PdfTerminate();
    return status;
}
