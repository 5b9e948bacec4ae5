#pragma once

#include <dlfcn.h>

#include <string>

namespace korvix::sound {

// A library that the game opens at run time rather than links, and the table of the functions
// it calls there (fluid_api.h says why).
template <typename Api>
struct Library {
    const Api* api = nullptr;  // null when the library cannot be used
    std::string fault;         // then why, for a message: "libpulse.so.0 has no pa_stream_cork"
    bool installed = false;    // the library's file was found, whatever it lacks
};

// Points a table's functions at the symbols of an opened library, keeping the name of the first
// one that a function the game needs has no symbol for.
class Symbols {
public:
    explicit Symbols(void* library) : m_library(library) {}

    template <typename Function>
    void need(const char* name, Function& function) {
        if (!find(name, function) && m_missing.empty()) {
            m_missing = name;
        }
    }
    // A function the game does without where the library has none.
    template <typename Function>
    void mayUse(const char* name, Function& function) {
        find(name, function);
    }
    const std::string& missing() const { return m_missing; }

private:
    template <typename Function>
    bool find(const char* name, Function& function) {
        function = reinterpret_cast<Function>(dlsym(m_library, name));
        return function != nullptr;
    }

    void* m_library;
    std::string m_missing;
};

// Opens the library file and fills the table with `lookUp`, once for each kind of table. Never
// closed: the library stays until the program ends.
template <typename Api>
Library<Api> openLibrary(const char* file, void (*lookUp)(Symbols&, Api&)) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return {nullptr, std::string(file) + " is not installed", false};
    }
    static Api api;
    Symbols symbols(handle);
    lookUp(symbols, api);
    if (!symbols.missing().empty()) {
        return {nullptr, std::string(file) + " has no " + symbols.missing(), true};
    }
    return {&api, {}, true};
}

}  // namespace korvix::sound
