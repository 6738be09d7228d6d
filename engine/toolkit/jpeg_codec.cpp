/*
 * Wraps libjpeg's compressor and walks the marker segments of an existing JPEG file; the two share
 * no state. For encoding, the arguments are checked and packed into a job, compress() runs libjpeg
 * on it, and the resulting buffer is copied into a string. Errors travel from libjpeg by longjmp
 * to compress(), which turns them into a false result, and only then into a C++ exception. The
 * header reader works on the bytes alone and stops at the first frame header.
 */
#include "toolkit/jpeg_codec.h"

#include "toolkit/toolkit_error.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace qv::toolkit {

namespace {

// libjpeg reports errors through error_exit, which must not return. It jumps
// back into compress(), whose frame holds nothing with a destructor, so the
// jump skips no C++ clean-up.
struct JpegError {
    // Must stay the first member: jumpBack() casts libjpeg's pointer to the manager back to the
    // whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

void jumpBack(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->back, 1);
}

// Replaces libjpeg's message hook, so warnings and trace messages are dropped.
void silence(j_common_ptr, int) {}

struct Compression {
    const uint8_t* samples;
    uint32_t width;
    uint32_t height;
    int components;
    int quality;
    unsigned char* out;
    unsigned long outSize;
};

// True on success (job.out then holds malloc'd bytes); false with `message` set.
bool compress(Compression* job, char* message)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpBack;
    error.manager.emit_message = silence;
    error.message[0] = '\0';
    job->out = nullptr;
    job->outSize = 0;
    // Returns 0 when first called; an error in a later libjpeg call comes back here with 1.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::free(job->out);
        job->out = nullptr;
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job->out, &job->outSize);
    info.image_width = job->width;
    info.image_height = job->height;
    info.input_components = job->components;
    info.in_color_space = job->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from the input colour space, so that must be set before, and quality
    // after, or it would be overwritten.
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation values to 255, as baseline JPEG requires.
    jpeg_set_quality(&info, job->quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = static_cast<size_t>(job->width) * static_cast<size_t>(job->components);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(job->samples + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

uint16_t read16(std::string_view bytes, size_t at)
{
    // The casts to unsigned stop bytes from 0x80 up being sign-extended. Bytes 0x01 0x90 give 400.
    // The caller makes sure that at + 1 is inside the data.
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

} // namespace

std::string encodeJpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components, int quality)
{
    if (!samples || width == 0 || height == 0 || (components != 1 && components != 3))
        throw std::invalid_argument("JPEG needs gray or RGB samples of at least one pixel");
    Compression job{samples, width, height, components, std::clamp(quality, 0, 100), nullptr, 0};
    char message[JMSG_LENGTH_MAX] = {};
    if (!compress(&job, message))
        throw ToolkitError(ErrorKind::Generic, std::string("JPEG encoding failed: ") + message);
    std::string bytes(reinterpret_cast<const char*>(job.out), job.outSize);
    std::free(job.out);
    return bytes;
}

std::optional<JpegHeader> readJpegHeader(std::string_view file)
{
    if (file.size() < 4 || static_cast<uint8_t>(file[0]) != 0xFF || static_cast<uint8_t>(file[1]) != 0xD8)
        return std::nullopt;
    JpegHeader header;
    size_t at = 2;
    while (at + 1 < file.size()) {
        if (static_cast<uint8_t>(file[at]) != 0xFF)
            return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(file[at + 1]);
        if (marker == 0xFF) { // fill byte
            // Moves one byte only, so the second 0xFF is tried as the start of the marker.
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) // TEM, RSTn: no length
            continue;
        if (marker == 0xD9 || marker == 0xDA || at + 2 > file.size()) // end of image, scan before a frame
            return std::nullopt;
        // The length counts its own two bytes but not the marker, hence the minimum of 2. With at
        // = 4 and length 16, the next marker is expected at 20.
        const uint16_t length = read16(file, at);
        if (length < 2 || at + length > file.size())
            return std::nullopt;
        // 0xC4, 0xC8 and 0xCC lie in the frame range but do not start a frame.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Two bytes of length, one of precision, two each of height and width, and one of
            // component count make 8.
            if (length < 8)
                return std::nullopt;
            header.precision = static_cast<uint8_t>(file[at + 2]);
            header.height = read16(file, at + 3);
            header.width = read16(file, at + 5);
            header.components = static_cast<uint8_t>(file[at + 7]);
            if (header.width == 0 || header.height == 0 ||
                (header.components != 1 && header.components != 3 && header.components != 4))
                return std::nullopt;
            return header;
        }
        if (marker == 0xEE && length >= 7 && file.substr(at + 2, 5) == std::string_view("Adobe", 5))
            header.adobe = true;
        at += length;
    }
    return std::nullopt;
}

} // namespace qv::toolkit
