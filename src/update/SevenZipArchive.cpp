/*
 * Wraps the 7-Zip library's 7z reader. Open hands the library a reference-counted stream over the
 * file, the item queries read properties through ReadProperty, and Extract drives the library with
 * a callback that asks the caller's TExtractSink for a stream per wanted item. Each object this
 * code gives the library starts with one reference. TReleaser drops that reference when the call
 * returns, so the library keeps its own references as it likes. A failure inside a callback is
 * stored as an exception_ptr and the library is stopped with E_ABORT. Extract rethrows that first
 * failure before looking at the library's own result code. Every method except Open and Close
 * needs an open archive.
 */
#include "update/SevenZipArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

using namespace SevenZip;

namespace {
// The 16-byte buffer fits "0x", eight hex digits and the terminator.
std::string HexCode(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// The reference counting of every object of ours the library may hold: the creator
// holds the first reference, and the library may add and drop references on its own
// threads. The destructor is declared after the interfaces' methods, so their places
// in the table stay as the library expects.
template <class... Interfaces>
class TRefCounted : public Interfaces... {
public:
    // The atomic increment and decrement yield the new count, which is returned. Release deletes
    // the object when the count reaches zero, so nothing may touch it after its last Release.
    ULONG AddRef() override { return ++FCount; }
    ULONG Release() override {
        const ULONG left = --FCount;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Protected and virtual, so objects are destroyed only through Release and the derived
    // destructor runs.
    virtual ~TRefCounted() = default;

private:
    // Starts at 1 for the creator's reference.
    std::atomic<ULONG> FCount{1};
};

// The package file as the library reads it: the whole file, trailer included.
class TFileInStream final : public TRefCounted<IInStream> {
public:
    explicit TFileInStream(int handle) : FHandle(handle) {}

    HRESULT QueryInterface(const GUID& iid, void** object) override {
        // All three interface IDs get the same IInStream pointer, since that interface derives
        // from the other two. Every successful query adds a reference, which the caller must
        // release.
        if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
            *object = static_cast<IInStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processedSize) override {
        // Reading the position, the pread and updating the position happen under one lock, because
        // the library may call from several threads.
        std::lock_guard<std::mutex> guard(FLock);
        if (processedSize) *processedSize = 0;
        ssize_t got;
        do {
            // pread reads at FPosition without moving the descriptor's own offset, and interrupted
            // calls are retried. A short or zero read (end of file) is still S_OK, with the count
            // given in processedSize.
            got = pread(FHandle, data, size, static_cast<off_t>(FPosition));
        } while (got < 0 && errno == EINTR);
        if (got < 0) return E_FAIL;
        FPosition += static_cast<std::uint64_t>(got);
        if (processedSize) *processedSize = static_cast<std::uint32_t>(got);
        return S_OK;
    }

    HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t* newPosition) override {
        std::lock_guard<std::mutex> guard(FLock);
        std::int64_t base = 0;
        switch (seekOrigin) {
        case SeekSet:
            break;
        case SeekCurrent:
            base = static_cast<std::int64_t>(FPosition);
            break;
        case SeekEnd: {
            // Only the file's size is wanted here. Read never uses the descriptor's offset, so
            // moving it to the end does no harm.
            const off_t end = lseek(FHandle, 0, SEEK_END);
            if (end < 0) return E_FAIL;
            base = end;
            break;
        }
        default:
            return E_INVALIDARG;
        }
        // A seek before the start is refused. A seek past the end is allowed, and a later Read
        // there returns zero bytes.
        if ((offset < 0 && base + offset < 0)) return E_INVALIDARG;
        FPosition = static_cast<std::uint64_t>(base + offset);
        if (newPosition) *newPosition = FPosition;
        return S_OK;
    }

private:
    // The stream owns the descriptor from construction and closes it with the last reference.
    ~TFileInStream() { close(FHandle); }

    std::mutex FLock;
    int FHandle;
    std::uint64_t FPosition = 0;
};

// One item's contents into the caller's stream, until it is detached.
class TTargetOutStream final : public TRefCounted<ISequentialOutStream> {
public:
    // A pointer rather than a reference, so that Detach can cut the link to the caller's stream.
    explicit TTargetOutStream(TStream& target) : FTarget(&target) {}

    HRESULT QueryInterface(const GUID& iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_ISequentialOutStream) {
            *object = static_cast<ISequentialOutStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // The lock keeps a write from running while Detach cuts the target.
    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) override {
        std::lock_guard<std::mutex> guard(FLock);
        if (processedSize) *processedSize = 0;
        if (FTarget == nullptr) return E_FAIL;   // the item is over
        try {
            // An exception from the caller's stream must not pass into the library. Its message is
            // kept for SetOperationResult to report, and E_FAIL tells the library the write
            // failed.
            FTarget->WriteBuffer(data, size);
        } catch (const std::exception& error) {
            FError = error.what();
            return E_FAIL;
        }
        if (processedSize) *processedSize = size;
        return S_OK;
    }

    // Ends the writing; the error a write met, if any.
    std::string Detach() {
        std::lock_guard<std::mutex> guard(FLock);
        // After Detach, a write the library still makes through a reference it kept gets E_FAIL
        // and never touches the caller's stream.
        FTarget = nullptr;
        return FError;
    }

private:
    ~TTargetOutStream() = default;

    std::mutex FLock;
    TStream* FTarget;
    std::string FError;
};

// Turns the library's per-item result code into words for error messages; codes other than 1 to 3
// are given by number.
std::string OperationResultText(std::int32_t result) {
    switch (result) {
    case 1:
        return "unsupported method";
    case 2:
        return "data error (wrong password or damaged package)";
    case 3:
        return "checksum error (wrong password or damaged package)";
    default:
        return "operation result " + std::to_string(result);
    }
}

// The callback of one extraction: hands each wanted item's stream out through the sink,
// offers the password, and keeps the first failure, after which it stops the library.
class TExtractCallback final : public TRefCounted<IArchiveExtractCallback, ICryptoGetTextPassword> {
public:
    // The wanted indices go into a set for the lookups in GetStream and SetOperationResult.
    TExtractCallback(const TSevenZipLibrary& library, const std::vector<std::uint32_t>& indices,
                     TExtractSink& sink, std::optional<std::u16string> password)
        : FLibrary(library), FWanted(indices.begin(), indices.end()), FSink(sink), FPassword(std::move(password)) {}

    // The extract-callback pointer also answers IUnknown and IProgress. The password interface is
    // a separate base, so it gets its own pointer.
    HRESULT QueryInterface(const GUID& iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveExtractCallback) {
            *object = static_cast<IArchiveExtractCallback*>(this);
        } else if (iid == IID_ICryptoGetTextPassword) {
            *object = static_cast<ICryptoGetTextPassword*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    HRESULT SetTotal(std::uint64_t) override { return S_OK; }
    HRESULT SetCompleted(const std::uint64_t*) override { return S_OK; }

    HRESULT GetStream(std::uint32_t index, ISequentialOutStream** outStream, std::int32_t askExtractMode) override {
        std::lock_guard<std::mutex> guard(FLock);
        // Items skipped inside a solid block (mode 2) get no stream, nor do the items of
        // a block found damaged before any output, which the library asks in test mode.
        *outStream = nullptr;
        // The index is recorded before any early return, so SetOperationResult names the right
        // item even when no stream was given.
        FCurrent = index;
        // After the first failure, every further item is refused with E_ABORT.
        if (FFailure) return E_ABORT;
        if (askExtractMode != AskModeExtract || FWanted.count(index) == 0) return S_OK;
        try {
            // BeginItem may throw, and its exception becomes the failure. The new stream's first
            // reference belongs to the callback, held in FStream. The AddRef below is the
            // reference handed to the library.
            FStream = new TTargetOutStream(FSink.BeginItem(index));
        } catch (...) {
            FFailure = std::current_exception();
            return E_ABORT;
        }
        FStream->AddRef();
        *outStream = FStream;
        return S_OK;
    }
    HRESULT PrepareOperation(std::int32_t) override { return S_OK; }
    // Closes out the item named by the last GetStream.
    HRESULT SetOperationResult(std::int32_t operationResult) override {
        std::lock_guard<std::mutex> guard(FLock);
        if (FFailure) return E_ABORT;
        const std::string item = "item " + std::to_string(FCurrent);
        if (FStream != nullptr) {
            // Detaching first means a reference the library kept can no longer write. Then the
            // callback drops its own reference.
            const std::string writeError = FStream->Detach();
            FStream->Release();
            FStream = nullptr;
            if (!writeError.empty()) {
                FFailure = std::make_exception_ptr(ESevenZipError("Cannot write " + item + ": " + writeError));
            } else if (operationResult == OperationResultOk) {
                try {
                    FSink.EndItem(FCurrent);
                    ++FDelivered;
                } catch (...) {
                    FFailure = std::current_exception();
                }
            }
        }
        // A wanted item that the library reports as failed is an error even if no stream was
        // handed out for it.
        if (!FFailure && operationResult != OperationResultOk && FWanted.count(FCurrent) != 0)
            FFailure = std::make_exception_ptr(
                ESevenZipError("The 7-Zip library failed to extract " + item + ": " + OperationResultText(operationResult)));
        return FFailure ? E_ABORT : S_OK;
    }

    HRESULT CryptoGetTextPassword(BSTR* password) override {
        *password = nullptr;
        // No password or an empty one was set (see Extract). E_ABORT stops the library instead of
        // passing it an empty password.
        if (!FPassword) return E_ABORT;   // no password was set: the contents cannot be read
        *password = FLibrary.AllocString(*FPassword);
        // AllocString returning null is taken as out of memory.
        return *password ? S_OK : E_OUTOFMEMORY;
    }

    // The first failure, or none; the number of items delivered whole.
    std::exception_ptr Failure() {
        std::lock_guard<std::mutex> guard(FLock);
        return FFailure;
    }
    std::size_t Delivered() {
        std::lock_guard<std::mutex> guard(FLock);
        return FDelivered;
    }

private:
    // If the library drops the callback in the middle of an item, the stream is still detached, so
    // any late writes fail.
    ~TExtractCallback() {
        if (FStream != nullptr) {
            FStream->Detach();
            FStream->Release();
        }
    }

    std::mutex FLock;
    const TSevenZipLibrary& FLibrary;
    const std::set<std::uint32_t> FWanted;
    TExtractSink& FSink;
    const std::optional<std::u16string> FPassword;
    std::uint32_t FCurrent = 0;
    TTargetOutStream* FStream = nullptr;   // of the item in progress
    std::exception_ptr FFailure;
    std::size_t FDelivered = 0;
};

// The whole of one item into a stream.
class TSingleItemSink final : public TExtractSink {
public:
    explicit TSingleItemSink(TStream& target) : FTarget(target) {}
    TStream& BeginItem(std::uint32_t) override { return FTarget; }
    void EndItem(std::uint32_t) override {}

private:
    TStream& FTarget;
};

// Drops one reference on scope exit.
template <class T>
class TReleaser {
public:
    explicit TReleaser(T* object) : FObject(object) {}
    ~TReleaser() { FObject->Release(); }
    TReleaser(const TReleaser&) = delete;
    TReleaser& operator=(const TReleaser&) = delete;

private:
    T* FObject;
};

}  // namespace

TSevenZipArchive::TSevenZipArchive(const TSevenZipLibrary& library)
    : FLibrary(library), FArchive(library.CreateInArchive(u"7z")) {}

// Close runs only if an archive is open. The archive object itself is released in either case.
SEVENZIP_CALLS_LIBRARY_OBJECTS TSevenZipArchive::~TSevenZipArchive() {
    if (FOpen) FArchive->Close();   // an error here has no one left to tell
    FArchive->Release();
}

SEVENZIP_CALLS_LIBRARY_OBJECTS void TSevenZipArchive::Open(const std::string& path) {
    // Opening again first closes the previous archive, and that Close may throw.
    if (FOpen) Close();
    const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        throw ESevenZipError("Cannot open the archive " + path + ": " + std::strerror(errno));
    // The stream starts with one reference, and TReleaser drops it when Open returns. If the
    // library needs the stream it holds its own reference, and the file is closed when the last
    // one goes, including after a failed open.
    auto* stream = new TFileInStream(handle);
    TReleaser<TFileInStream> release(stream);
    const HRESULT result = FArchive->Open(stream, nullptr, nullptr);
    if (result != S_OK) {
        // Close after a failed Open lets go of whatever the library kept.
        FArchive->Close();
        throw ESevenZipError("The 7-Zip library cannot open " + path + " as a 7z archive (" + HexCode(result) + ")");
    }
    // FOpen is set only after success, so a failed Open leaves the archive closed.
    FOpen = true;
}

IInArchive& TSevenZipArchive::OpenArchive() const {
    if (!FOpen) throw ESevenZipError("No archive is open");
    return *FArchive;
}

SEVENZIP_CALLS_LIBRARY_OBJECTS std::uint32_t TSevenZipArchive::ItemCount() const {
    std::uint32_t count = 0;
    if (const HRESULT result = OpenArchive().GetNumberOfItems(&count); result != S_OK)
        throw ESevenZipError("The 7-Zip library cannot count the items: " + HexCode(result));
    return count;
}

SEVENZIP_CALLS_LIBRARY_OBJECTS void TSevenZipArchive::ReadProperty(std::uint32_t index, PROPID property, PROPVARIANT& value) const {
    // Starts empty, so clearing it after a failed read releases only what the library put there.
    value = PROPVARIANT{};
    if (const HRESULT result = OpenArchive().GetProperty(index, property, &value); result != S_OK) {
        FLibrary.ClearVariant(value);
        throw ESevenZipError("The 7-Zip library cannot read property " + std::to_string(property) + " of item " +
                             std::to_string(index) + ": " + HexCode(result));
    }
}

bool TSevenZipArchive::IsFolder(std::uint32_t index) const {
    PROPVARIANT value;
    ReadProperty(index, ItemPropIsDir, value);
    // Any type other than VT_BOOL counts as not a folder.
    const bool folder = value.vt == VT_BOOL && value.boolVal != 0;
    FLibrary.ClearVariant(value);
    return folder;
}

std::u16string TSevenZipArchive::ItemPath(std::uint32_t index) const {
    PROPVARIANT value;
    ReadProperty(index, ItemPropPath, value);
    if (value.vt != VT_BSTR) {
        FLibrary.ClearVariant(value);
        throw ESevenZipError("Item " + std::to_string(index) + " of the archive has no path");
    }
    std::u16string path = TextOfBstr(value.bstrVal);
    FLibrary.ClearVariant(value);
    return path;
}

std::optional<std::uint32_t> TSevenZipArchive::ItemPermissions(std::uint32_t index) const {
    PROPVARIANT value;
    ReadProperty(index, ItemPropAttrib, value);
    std::optional<std::uint32_t> permissions;
    // With the Unix flag set, the mode sits in the high 16 bits. The mask keeps the permission,
    // setuid, setgid and sticky bits and drops the file type. For example, 0100755 becomes 0755.
    if (value.vt == VT_UI4 && (value.ulVal & AttribUnixExtension) != 0) permissions = (value.ulVal >> 16) & 07777u;
    FLibrary.ClearVariant(value);
    return permissions;
}

SEVENZIP_CALLS_LIBRARY_OBJECTS void TSevenZipArchive::Extract(const std::vector<std::uint32_t>& indices,
                                                              TExtractSink& sink) {
    IInArchive& archive = OpenArchive();
    // Duplicates are removed too, so [5, 2, 5] becomes [2, 5], and the delivered count is checked
    // against the distinct items.
    std::vector<std::uint32_t> sorted = indices;   // the library wants them ascending
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto* callback = new TExtractCallback(FLibrary, sorted, sink,
                                          FPassword.empty() ? std::nullopt : std::optional(FPassword));
    TReleaser<TExtractCallback> releaseCallback(callback);

    // The 0 asks for real extraction, not a test run.
    const HRESULT result = archive.Extract(sorted.data(), static_cast<std::uint32_t>(sorted.size()), 0, callback);
    // The callback's own failure is rethrown first. After an E_ABORT the library's result code
    // says less about what went wrong.
    if (const std::exception_ptr failure = callback->Failure()) std::rethrow_exception(failure);
    if (result != S_OK) throw ESevenZipError("The 7-Zip library failed to extract: " + HexCode(result));
    // A wanted item that got no stream, or was never reached, leaves the count short, and that is
    // reported as an error.
    if (callback->Delivered() != sorted.size())
        throw ESevenZipError("The 7-Zip library delivered " + std::to_string(callback->Delivered()) + " of " +
                             std::to_string(sorted.size()) + " items");
}

void TSevenZipArchive::Extract(std::uint32_t index, TStream& target) {
    TSingleItemSink sink(target);
    Extract(std::vector<std::uint32_t>{index}, sink);
}

SEVENZIP_CALLS_LIBRARY_OBJECTS void TSevenZipArchive::Close() {
    if (!FOpen) return;
    // FOpen is cleared before calling Close, so even a failing Close leaves the object closed and
    // the destructor does not close it again.
    FOpen = false;
    if (const HRESULT result = FArchive->Close(); result != S_OK)
        throw ESevenZipError("The 7-Zip library cannot close the archive: " + HexCode(result));
}
