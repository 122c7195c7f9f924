#pragma once
// A reader of one 7z archive through the installed 7-Zip library: the operations the
// update installation needs and no more. Used by one thread; the library may call our
// streams and callbacks on threads of its own meanwhile.
#include "platform/Streams.h"
#include "update/SevenZipLibrary.h"

#include <cstdint>
#include <optional>
#include <string>

class TSevenZipArchive {
public:
    // A reader for the 7z format; raises ESevenZipError.
    explicit TSevenZipArchive(const TSevenZipLibrary& library);
    ~TSevenZipArchive();   // closes an archive left open
    TSevenZipArchive(const TSevenZipArchive&) = delete;
    TSevenZipArchive& operator=(const TSevenZipArchive&) = delete;

    // Opens the whole file; bytes after the archive (a trailer) are allowed. No password
    // is offered while opening, so an archive whose names are encrypted fails here.
    void Open(const std::string& path);
    // The password given to the library when an item's contents are encrypted.
    void SetPassword(std::u16string password) { FPassword = std::move(password); }

    std::uint32_t ItemCount() const;
    bool IsFolder(std::uint32_t index) const;
    // The item's path inside the archive, with "/" between its parts.
    std::u16string ItemPath(std::uint32_t index) const;
    // The POSIX permission bits the archive keeps for the item, when it keeps any.
    std::optional<std::uint32_t> ItemPermissions(std::uint32_t index) const;
    // Writes the item's contents to `target` from its position. Raises ESevenZipError
    // when the library reports any failure for the item (a wrong password shows here,
    // after wrong bytes may already have been written) or `target` fails.
    void Extract(std::uint32_t index, TStream& target);
    void Close();

private:
    SevenZip::IInArchive& OpenArchive() const;
    void ReadProperty(std::uint32_t index, SevenZip::PROPID property, SevenZip::PROPVARIANT& value) const;

    const TSevenZipLibrary& FLibrary;
    SevenZip::IInArchive* FArchive;
    bool FOpen = false;
    std::u16string FPassword;
};
