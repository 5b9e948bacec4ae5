#include "sound/report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

namespace korvix::sound {
namespace {

struct Said {
    std::mutex mutex;
    std::set<std::string> messages;
};

// One character of UTF-8 text: its code point and its length in bytes.
struct Character {
    char32_t code;
    std::size_t length;
};

// The character at the start of the text, if it is valid UTF-8: no byte out of place, no
// character written longer than it needs, no surrogate, nothing past U+10FFFF.
std::optional<Character> decode(std::string_view text) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
    const std::uint8_t first = byte(0);
    if (first < 0x80) {
        return Character{first, 1};
    }
    struct Form {
        std::uint8_t lead, leadMask;
        std::size_t length;
        char32_t lowest;
    };
    constexpr std::array<Form, 3> kForms = {{
        {0xC0, 0xE0, 2, 0x80},
        {0xE0, 0xF0, 3, 0x800},
        {0xF0, 0xF8, 4, 0x10000},
    }};
    for (const Form& form : kForms) {
        if ((first & form.leadMask) != form.lead) {
            continue;
        }
        if (text.size() < form.length) {
            return std::nullopt;
        }
        char32_t code = first & std::uint8_t(~form.leadMask);
        for (std::size_t i = 1; i < form.length; ++i) {
            if ((byte(i) & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (byte(i) & 0x3F);
        }
        if (code < form.lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        return Character{code, form.length};
    }
    return std::nullopt;
}

// Whether a terminal would act on the character, or show it elsewhere than where it stands.
bool unprintable(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) ||  // control characters
           code == 0x2028 || code == 0x2029 ||               // line and paragraph separators
           (code >= 0x202A && code <= 0x202E) ||             // embeddings and overrides
           (code >= 0x2066 && code <= 0x2069);               // isolates
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

void appendEscaped(std::string& out, char32_t code) {
    switch (code) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (code < 0x80) {
        out += "\\x";
        appendHex(out, code, 2);
    } else {
        out += "\\u";
        appendHex(out, code, 4);
    }
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::optional<Character> character = decode(text);
        if (!character) {
            out += "\\x";
            appendHex(out, std::uint8_t(text[0]), 2);
            text.remove_prefix(1);
            continue;
        }
        if (character->code == '\\') {
            out += "\\\\";
        } else if (unprintable(character->code)) {
            appendEscaped(out, character->code);
        } else {
            out += text.substr(0, character->length);
        }
        text.remove_prefix(character->length);
    }
    return out;
}

void reportOnce(const std::string& message) {
    // Never destroyed: the synthesiser's thread, left behind at the end when the sound server
    // holds the audio (sound_engine.h), may still have something to say while the program's
    // static objects are destroyed after main returns.
    static Said& said = *new Said;
    const std::lock_guard lock(said.mutex);
    if (said.messages.insert(message).second) {
        std::fprintf(stderr, "korvix: %s\n", printable(message).c_str());
    }
}

}  // namespace korvix::sound
