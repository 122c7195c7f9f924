/*
 * Loads the 7-Zip shared library once per path and keeps it loaded, resolves the exports the
 * archive reader calls, and refuses a library whose reported interface layout differs from the
 * declared one. TSevenZipLibrary::Load is the only way to get an instance: it opens the library,
 * the constructor resolves every export, and CheckLayout checks the layout. Only then is the
 * instance cached. Property values travel in TVariant, which returns them to the library's own
 * VariantClear, and library strings are converted to and from UTF-16 by TextOfBstr and
 * AllocString.
 */
#include "update/SevenZipLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

using namespace SevenZip;

// Deep binding makes the library resolve its own thousands of exported names inside
// itself first, so none of them can bind to a same-named symbol of ours or of another
// library. The address and thread sanitizers refuse deep binding: their runtimes must
// intercept the library's allocations, locks and thread starts (a thread they did not
// see start would crash in our instrumented callbacks). There the library is loaded
// with ordinary binding; our own executables export nothing it could bind to.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TALLOWFEN_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TALLOWFEN_SANITIZER_RUNTIME 1
#endif
#endif

// Both answers are fixed when this file is compiled, so all loads in one process use the same
// binding.
bool SevenZipDeepBinding() {
#ifdef TALLOWFEN_SANITIZER_RUNTIME
    return false;
#else
    return true;
#endif
}

namespace {
std::string HexCode(HRESULT result) {
    char text[16];
    // The bits of a negative HRESULT are printed unsigned, so a failure code shows as eight hex
    // digits rather than a minus sign.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// Holds a property value and clears it through the library.
class TVariant {
public:
    // The zero-initialized value has vt VT_EMPTY, so a variant the library never filled reads as
    // empty.
    explicit TVariant(const TSevenZipLibrary& library) : FLibrary(library), FValue{} {}
    ~TVariant() { FLibrary.ClearVariant(FValue); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    // Unary & is overloaded so that &variant passes the inner PROPVARIANT straight to the
    // library's functions; the TVariant's own address cannot be taken this way.
    PROPVARIANT* operator&() { return &FValue; }
    const PROPVARIANT& operator*() const { return FValue; }

private:
    const TSevenZipLibrary& FLibrary;
    PROPVARIANT FValue;
};
}  // namespace

std::u16string TextOfBstr(const wchar_t* text) {
    std::u16string result;
    if (text == nullptr) return result;
    for (const wchar_t* unit = text; *unit != L'\0'; ++unit) {
        const auto value = static_cast<std::uint32_t>(*unit);
        // Lone surrogates are at most 0xFFFF, so they are copied through unchanged; this is how a
        // character outside the first plane survives when the library already split it.
        if (value <= 0xFFFF) {
            result += static_cast<char16_t>(value);
        } else if (value <= 0x10FFFF) {
            // For example, 0x1F600 minus 0x10000 is 0xF600; shifted right by 10 that is 0x3D,
            // giving 0xD83D, and its low ten bits are 0x200, giving 0xDE00.
            result += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            result += u'\uFFFD';
        }
    }
    return result;
}

const TSevenZipLibrary& TSevenZipLibrary::Load(const std::string& path) {
    // Callers on different threads share one map, and the lock keeps them from loading the same
    // path twice. The key is the path string exactly as given.
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<TSevenZipLibrary>> loaded;
    std::lock_guard<std::mutex> guard(lock);
    if (auto found = loaded.find(path); found != loaded.end()) return *found->second;

    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call. RTLD_LOCAL
    // keeps the library's symbols out of the global namespace.
    const int flags = RTLD_NOW | RTLD_LOCAL | (SevenZipDeepBinding() ? RTLD_DEEPBIND : 0);
    void* handle = dlopen(path.c_str(), flags);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw ESevenZipError("Cannot load the 7-Zip library " + path + ": " + (reason ? reason : "unknown error"));
    }
    std::unique_ptr<TSevenZipLibrary> library;
    try {
        library.reset(new TSevenZipLibrary(path, handle));
        library->CheckLayout();
    } catch (...) {
        // The instance is destroyed before its handle is closed, because it holds the handle.
        library.reset();
        dlclose(handle);   // nothing of it was used
        throw;
    }
    // The instance enters the map only after every check has passed, so a path that failed is
    // tried afresh on the next call. Entries are never removed, so the returned reference lasts
    // for the whole process.
    return *loaded.emplace(path, std::move(library)).first->second;
}

// Symbol reads FPath and FHandle. The header declares both before the function pointers, so they
// are initialized first. Any missing export raises from here, and Load then closes the handle.
TSevenZipLibrary::TSevenZipLibrary(std::string path, void* handle)
    : FPath(std::move(path)),
      FHandle(handle),
      FCreateObject(reinterpret_cast<CreateObjectFunc>(Symbol("CreateObject"))),
      FGetNumberOfFormats(reinterpret_cast<GetNumberOfFormatsFunc>(Symbol("GetNumberOfFormats"))),
      FGetHandlerProperty2(reinterpret_cast<GetHandlerProperty2Func>(Symbol("GetHandlerProperty2"))),
      FGetModuleProp(reinterpret_cast<GetModulePropFunc>(Symbol("GetModuleProp"))),
      FSysAllocString(reinterpret_cast<SysAllocStringFunc>(Symbol("SysAllocString"))),
      FVariantClear(reinterpret_cast<VariantClearFunc>(Symbol("VariantClear"))) {}

void* TSevenZipLibrary::Symbol(const char* name) const {
    void* symbol = dlsym(FHandle, name);
    if (symbol == nullptr)
        throw ESevenZipError("The 7-Zip library " + FPath + " has no export " + name);
    return symbol;
}

void TSevenZipLibrary::CheckLayout() const {
    TVariant layout(*this);
    const HRESULT result = FGetModuleProp(ModulePropInterfaceType, &layout);
    // If GetModuleProp fails, the zeroed variant stays VT_EMPTY, and the message reports "none"
    // instead of a number.
    if (result != S_OK || (*layout).vt != VT_UI4 || (*layout).ulVal != 0)
        throw ESevenZipError("The 7-Zip library " + FPath +
                             " uses an interface layout this reader does not know (module property 0: " +
                             ((*layout).vt == VT_UI4 ? std::to_string((*layout).ulVal) : "none") + ")");
}

GUID TSevenZipLibrary::FormatClassId(std::u16string_view formatName) const {
    std::uint32_t count = 0;
    if (const HRESULT result = FGetNumberOfFormats(&count); result != S_OK)
        throw ESevenZipError("The 7-Zip library cannot count its formats: " + HexCode(result));
    // A format whose name is missing, is not a string, or differs from the wanted name is skipped.
    // If the library reports zero formats, the loop ends at the throw below.
    for (std::uint32_t i = 0; i < count; ++i) {
        TVariant name(*this);
        if (FGetHandlerProperty2(i, HandlerPropName, &name) != S_OK || (*name).vt != VT_BSTR ||
            TextOfBstr((*name).bstrVal) != formatName)
            continue;
        TVariant classId(*this);
        const HRESULT result = FGetHandlerProperty2(i, HandlerPropClassId, &classId);
        // The class id travels as a string of 16 bytes.
        if (result != S_OK || (*classId).vt != VT_BSTR || (*classId).bstrVal == nullptr ||
            reinterpret_cast<const std::uint32_t*>((*classId).bstrVal)[-1] != sizeof(GUID))
            throw ESevenZipError("The 7-Zip library gives no class id for its format");
        GUID id;
        std::memcpy(&id, (*classId).bstrVal, sizeof id);
        return id;
    }
    throw ESevenZipError("The 7-Zip library " + FPath + " has no format of that name");
}

IInArchive* TSevenZipLibrary::CreateInArchive(std::u16string_view formatName) const {
    const GUID classId = FormatClassId(formatName);
    void* object = nullptr;
    // The returned object holds one reference, which the caller must release.
    const HRESULT result = FCreateObject(&classId, &IID_IInArchive, &object);
    if (result != S_OK || object == nullptr)
        throw ESevenZipError("The 7-Zip library cannot create an archive reader: " + HexCode(result));
    return static_cast<IInArchive*>(object);
}

BSTR TSevenZipLibrary::AllocString(std::u16string_view text) const {
    std::wstring wide;
    wide.reserve(text.size());
    // One unit per UTF-16 unit, as the library's own strings hold them.
    for (const char16_t unit : text) wide += static_cast<wchar_t>(unit);
    return FSysAllocString(wide.c_str());
}

void TSevenZipLibrary::ClearVariant(PROPVARIANT& value) const {
    // Frees whatever the variant owns, such as a BSTR, through the library's own allocator.
    FVariantClear(&value);
}
