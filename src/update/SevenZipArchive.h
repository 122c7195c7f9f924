#pragma once
// A reader of one 7z archive through the installed 7-Zip library: the operations the
// update installation needs and no more. Used by one thread; the library may call our
// streams and callbacks on threads of its own meanwhile.
#include "platform/Streams.h"
#include "update/SevenZipLibrary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the items of one extraction go. The library calls it one item at a time, in the
// order it decodes the items, on the extracting thread or on threads of its own.
class TExtractSink {
public:
    virtual ~TExtractSink() = default;
    // Before the item's data: the stream that receives it (raising stops the extraction).
    virtual TStream& BeginItem(std::uint32_t index) = 0;
    // After the item's data, when the library reports the item whole; the stream is
    // no longer used.
    virtual void EndItem(std::uint32_t index) = 0;
};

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
    // The item's path inside the archive as the library gives it ("/" between the parts).
    std::u16string ItemPath(std::uint32_t index) const;
    // The POSIX permission bits the archive keeps for the item, when it keeps any.
    std::optional<std::uint32_t> ItemPermissions(std::uint32_t index) const;
    // Extracts the listed items in one pass, so that a solid block is decoded once, and
    // stops at the first failure, which it raises as ESevenZipError (or the sink's own
    // exception): a failure the library reports for an item (a wrong password shows
    // here, after wrong bytes may already have been written), an error of an item's
    // stream, or an item the library never delivered.
    void Extract(const std::vector<std::uint32_t>& indices, TExtractSink& sink);
    // One item into `target` from its position.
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
