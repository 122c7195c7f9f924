/*
 * Finds one named section in an ELF file and reads the version stored there. ReadFileVersionFrom
 * reads the identification bytes, then the header, then section header entries, then the
 * section-name string table, all through a callback that returns false on a short read. The first
 * section whose name matches decides the result: four 16-bit words in the file's byte order, after
 * an 8-byte magic. ReadFileVersion builds that callback over a file descriptor with pread. Any
 * malformed structure gives std::nullopt rather than an error.
 */
#include "platform/VersionInfo.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSectionName[] = ".tallowfen_version";
constexpr char kMagic[8] = {'T', 'F', 'V', 'E', 'R', 'S', 'N', '1'};
// 8 magic bytes and then four 16-bit words, 16 bytes in all.
constexpr std::size_t kNoteSize = sizeof(kMagic) + 4 * sizeof(std::uint16_t);
// No section header table of a real file comes near this; a larger one is damage.
constexpr std::uint64_t kMaxSections = 1u << 16;

// Reads integers of either byte order and size from the file's bytes.
class TElfReader {
public:
    TElfReader(const TFileReader& read, bool bigEndian) : FRead(read), FBigEndian(bigEndian) {}

    bool Bytes(std::uint64_t offset, void* buffer, std::size_t size) const { return FRead(offset, buffer, size); }

    std::uint64_t Number(const std::uint8_t* p, std::size_t size) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Big-endian takes bytes front to back, little-endian back to front; bytes 01 02 give
            // 0x0102 big-endian and 0x0201 little-endian.
            const std::uint8_t byte = FBigEndian ? p[i] : p[size - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    const TFileReader& FRead;
    bool FBigEndian;
};

struct TSection {
    std::uint32_t Name = 0;
    std::uint32_t Type = 0;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t Link = 0;
};

} // namespace

std::optional<TFileVersion> ReadFileVersionFrom(const TFileReader& read)
{
    std::uint8_t ident[EI_NIDENT];
    if (!read(0, ident, sizeof(ident)) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    const bool is64 = ident[EI_CLASS] == ELFCLASS64;
    if (!is64 && ident[EI_CLASS] != ELFCLASS32)
        return std::nullopt;
    if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
        return std::nullopt;
    // EI_DATA was checked to be one of the two encodings, so anything other than MSB here is
    // little-endian.
    const TElfReader elf(read, ident[EI_DATA] == ELFDATA2MSB);

    // The header fields that locate the section table, at their offsets in each class.
    std::uint8_t header[sizeof(Elf64_Ehdr)];
    // The buffer is sized for the 64-bit header; a 32-bit file reads only its smaller header into
    // it.
    const std::size_t headerSize = is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (!elf.Bytes(0, header, headerSize))
        return std::nullopt;
    // These are e_shoff, e_shentsize, e_shnum and e_shstrndx at their fixed offsets for each
    // class.
    const std::uint64_t tableOffset = is64 ? elf.Number(header + 40, 8) : elf.Number(header + 32, 4);
    const std::uint64_t entrySize = elf.Number(header + (is64 ? 58 : 46), 2);
    std::uint64_t count = elf.Number(header + (is64 ? 60 : 48), 2);
    std::uint64_t namesIndex = elf.Number(header + (is64 ? 62 : 50), 2);
    const std::size_t minEntry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    // An offset of 0 means the file has no section table. An entry smaller than the standard
    // section header would leave the fields below unread, and the upper bound keeps the entry
    // buffer small.
    if (tableOffset == 0 || entrySize < minEntry || entrySize > 4096)
        return std::nullopt;

    std::vector<std::uint8_t> entry(entrySize);
    // Reuses the one entry buffer for every entry; the field offsets are sh_name, sh_type,
    // sh_offset, sh_size and sh_link for each class.
    auto readSection = [&](std::uint64_t index, TSection& section) {
        if (!elf.Bytes(tableOffset + index * entrySize, entry.data(), entry.size()))
            return false;
        const std::uint8_t* p = entry.data();
        section.Name = static_cast<std::uint32_t>(elf.Number(p, 4));
        section.Type = static_cast<std::uint32_t>(elf.Number(p + 4, 4));
        section.Offset = is64 ? elf.Number(p + 24, 8) : elf.Number(p + 16, 4);
        section.Size = is64 ? elf.Number(p + 32, 8) : elf.Number(p + 20, 4);
        section.Link = static_cast<std::uint32_t>(elf.Number(p + (is64 ? 40 : 24), 4));
        return true;
    };

    // Files with very many sections keep the real count and name-table index in section 0.
    if (count == 0 || namesIndex == SHN_XINDEX) {
        TSection first;
        if (!readSection(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.Size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.Link;
    }
    // Checked after the section-0 substitution, because first.Size and first.Link come from the
    // file and may be zero or out of range.
    if (count == 0 || count > kMaxSections || namesIndex >= count)
        return std::nullopt;

    TSection names;
    // A NOBITS string table has no bytes in the file, so names could not be read from it.
    if (!readSection(namesIndex, names) || names.Type == SHT_NOBITS)
        return std::nullopt;
    // Comparing the terminating zero too means a longer name that merely begins with the same text
    // does not match.
    constexpr std::size_t nameLength = sizeof(kSectionName);   // with its terminating zero
    char name[nameLength];
    for (std::uint64_t i = 0; i < count; ++i) {
        TSection section;
        if (!readSection(i, section))
            return std::nullopt;
        // Written as a subtraction so the check cannot overflow; with names.Size 100 and Name 90,
        // only 10 bytes remain, fewer than the 19 needed, so the section is skipped.
        if (section.Name >= names.Size || names.Size - section.Name < nameLength)
            continue;
        if (!elf.Bytes(names.Offset + section.Name, name, nameLength) || std::memcmp(name, kSectionName, nameLength) != 0)
            continue;
        // The first section with the right name decides: if it is empty or too short, the search
        // ends here and later sections are not tried.
        if (section.Type == SHT_NOBITS || section.Size < kNoteSize)
            return std::nullopt;
        std::uint8_t note[kNoteSize];
        if (!elf.Bytes(section.Offset, note, kNoteSize) || std::memcmp(note, kMagic, sizeof(kMagic)) != 0)
            return std::nullopt;
        TFileVersion version;
        for (std::size_t w = 0; w < 4; ++w)
            version[w] = static_cast<std::uint16_t>(elf.Number(note + sizeof(kMagic) + 2 * w, 2));
        return version;
    }
    return std::nullopt;
}

std::optional<TFileVersion> ReadFileVersion(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const TFileReader read = [fd](std::uint64_t offset, void* buffer, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            // Keeps the off_t cast below from turning negative.
            if (offset + done > static_cast<std::uint64_t>(INT64_MAX))
                return false;
            const ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done,
                                      static_cast<off_t>(offset + done));
            // pread may return fewer bytes than asked for or be interrupted, so the loop continues
            // until the range is filled; 0 (end of file) or an error fails the read.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    };
    std::optional<TFileVersion> version = ReadFileVersionFrom(read);
    // The reader is not used after this point, so the descriptor can be closed before returning.
    close(fd);
    return version;
}
