#pragma once
// The installed 7-Zip library, loaded once per path for the life of the process (its
// worker threads and objects may outlive any one archive, so it is never unloaded).
#include "platform/Exception.h"
#include "update/SevenZipInterfaces.h"

#include <string>
#include <string_view>

// Every failure of the library or of our use of it.
class ESevenZipError : public Exception {
public:
    using Exception::Exception;
};

class TSevenZipLibrary {
public:
    // The library at `path`, loaded on first use. Raises ESevenZipError when it cannot
    // be loaded, lacks an export the reader needs, or has an interface layout other
    // than the one declared in SevenZipInterfaces.h.
    static const TSevenZipLibrary& Load(const std::string& path);

    TSevenZipLibrary(const TSevenZipLibrary&) = delete;
    TSevenZipLibrary& operator=(const TSevenZipLibrary&) = delete;

    const std::string& Path() const { return FPath; }
    // A new reader object of the named format ("7z"), holding one reference.
    SevenZip::IInArchive* CreateInArchive(std::u16string_view formatName) const;
    // A string the library may keep or free: allocated by the library itself.
    SevenZip::BSTR AllocString(std::u16string_view text) const;
    void ClearVariant(SevenZip::PROPVARIANT& value) const;

private:
    TSevenZipLibrary(std::string path, void* handle);
    void* Symbol(const char* name) const;
    void CheckLayout() const;
    SevenZip::GUID FormatClassId(std::u16string_view formatName) const;

    std::string FPath;
    void* FHandle;
    SevenZip::CreateObjectFunc FCreateObject;
    SevenZip::GetNumberOfFormatsFunc FGetNumberOfFormats;
    SevenZip::GetHandlerProperty2Func FGetHandlerProperty2;
    SevenZip::GetModulePropFunc FGetModuleProp;
    SevenZip::SysAllocStringFunc FSysAllocString;
    SevenZip::VariantClearFunc FVariantClear;
};

// The text of a library string: each unit is a UTF-16 unit (a character outside the
// first plane arrives as its two surrogates); a unit above 0xFFFF is encoded as a pair.
std::u16string TextOfBstr(const wchar_t* text);

// Whether the library is loaded with deep binding: only outside the sanitizer builds,
// whose runtimes must see the library's calls (see SevenZipLibrary.cpp).
bool SevenZipDeepBinding();
