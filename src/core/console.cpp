// The console conventions: the message-and-pause exit and refusals on standard error.
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/constants.h"

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (1 to 4), or 0 when it
// starts with a byte that is not the start of one: a stray continuation byte, an overlong
// form, a surrogate, a code point beyond U+10FFFF or a sequence cut short.
std::size_t Utf8_Sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    return length;
}

void Append_Escaped(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

}  // namespace

std::string Printable_Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        if (byte >= 0x20 && byte < 0x7f) {
            out += text[i++];
            continue;
        }
        const std::size_t length = byte < 0x80 ? 0 : Utf8_Sequence(text.substr(i));
        // The C1 controls U+0080 ... U+009F (0xc2 0x80 ... 0xc2 0x9f) act on terminals too.
        const bool control =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (length == 0 || control) {
            const std::size_t shown = control ? 2 : 1;
            for (std::size_t k = 0; k < shown; ++k)
                Append_Escaped(out, static_cast<unsigned char>(text[i + k]));
            i += shown;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

int Message_And_Pause(const char* message) {
    std::fputs(message, stdout);
    std::fflush(stdout);
    std::getchar();
    return exitNotWritten;
}

int Reject(std::string_view fileName, std::string_view what) {
    const std::string line = Printable_Text(fileName) + ": " + Printable_Text(what) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return exitNotWritten;
}
