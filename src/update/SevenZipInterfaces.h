#pragma once
// The binary interfaces of the installed 7-Zip library (7z.so) that the archive reader
// uses, declared here from what the library shows at run time: COM-style objects whose
// IUnknown has no virtual destructor (the vtable holds QueryInterface, AddRef, Release,
// then each interface's own methods in order), 16-byte property variants, and BSTR
// strings of 4-byte wchar_t units with a 4-byte byte-length prefix. Only what the
// reader calls or implements is declared.
#include <cstdint>

// An object the library makes carries the library's own type information, not these
// declarations', so the undefined-behaviour sanitizer's check of the dynamic type at a
// virtual call cannot apply: the call goes by the shared vtable layout, which is what
// the library promises (and GetModuleProp confirms). Functions that call the library's
// objects carry this mark.
#if defined(__clang__)
#define SEVENZIP_CALLS_LIBRARY_OBJECTS __attribute__((no_sanitize("vptr")))
#else
#define SEVENZIP_CALLS_LIBRARY_OBJECTS
#endif

namespace SevenZip {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// The library's interface ids: {23170F69-40C1-278A-0000-00gg00ii0000}.
constexpr GUID InterfaceId(std::uint8_t group, std::uint8_t id) {
    return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0, 0, 0, group, 0, id, 0, 0}};
}
constexpr GUID IID_IUnknown{0x00000000u, 0x0000u, 0x0000u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_IProgress = InterfaceId(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = InterfaceId(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = InterfaceId(0x03, 0x02);
constexpr GUID IID_IInStream = InterfaceId(0x03, 0x03);
constexpr GUID IID_ICryptoGetTextPassword = InterfaceId(0x05, 0x10);
constexpr GUID IID_IArchiveExtractCallback = InterfaceId(0x06, 0x20);
constexpr GUID IID_IInArchive = InterfaceId(0x06, 0x60);

// A property value: the type at offset 0, the value at offset 8.
struct PROPVARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int16_t boolVal;   // VARIANT_BOOL: -1 true, 0 false
        std::uint32_t ulVal;
        std::uint64_t uhVal;
        BSTR bstrVal;
    };
};
static_assert(sizeof(PROPVARIANT) == 16);

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_UI8 = 21;

// Module property 0: the interface layout; 0 is the layout declared here.
constexpr PROPID ModulePropInterfaceType = 0;
// Format (handler) properties.
constexpr PROPID HandlerPropName = 0;
constexpr PROPID HandlerPropClassId = 1;
// Item properties.
constexpr PROPID ItemPropPath = 3;
constexpr PROPID ItemPropIsDir = 6;
constexpr PROPID ItemPropAttrib = 9;

// The item attribute bit telling that the high 16 bits hold the POSIX mode.
constexpr std::uint32_t AttribUnixExtension = 0x8000u;

// Extract modes and operation results.
constexpr std::int32_t AskModeExtract = 0;
constexpr std::int32_t AskModeTest = 1;
constexpr std::int32_t AskModeSkip = 2;
constexpr std::int32_t OperationResultOk = 0;

constexpr std::uint32_t SeekSet = 0;
constexpr std::uint32_t SeekCurrent = 1;
constexpr std::uint32_t SeekEnd = 2;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

class ISequentialInStream : public IUnknown {
public:
    virtual HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processedSize) = 0;
};

class IInStream : public ISequentialInStream {
public:
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t seekOrigin, std::uint64_t* newPosition) = 0;
};

class ISequentialOutStream : public IUnknown {
public:
    virtual HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) = 0;
};

class IProgress : public IUnknown {
public:
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t* completeValue) = 0;
};

class IArchiveExtractCallback : public IProgress {
public:
    virtual HRESULT GetStream(std::uint32_t index, ISequentialOutStream** outStream, std::int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(std::int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(std::int32_t operationResult) = 0;
};

class ICryptoGetTextPassword : public IUnknown {
public:
    virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};

class IArchiveOpenCallback;   // never implemented: the package is opened without one

class IInArchive : public IUnknown {
public:
    virtual HRESULT Open(IInStream* stream, const std::uint64_t* maxCheckStartPosition,
                         IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t* numItems) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propId, PROPVARIANT* value) = 0;
    virtual HRESULT Extract(const std::uint32_t* indices, std::uint32_t numItems, std::int32_t testMode,
                            IArchiveExtractCallback* extractCallback) = 0;
};

// The library's exports.
using CreateObjectFunc = HRESULT (*)(const GUID* classId, const GUID* interfaceId, void** object);
using GetNumberOfFormatsFunc = HRESULT (*)(std::uint32_t* numFormats);
using GetHandlerProperty2Func = HRESULT (*)(std::uint32_t formatIndex, PROPID propId, PROPVARIANT* value);
using GetModulePropFunc = HRESULT (*)(PROPID propId, PROPVARIANT* value);
using SysAllocStringFunc = BSTR (*)(const wchar_t* text);
using VariantClearFunc = HRESULT (*)(PROPVARIANT* value);

}  // namespace SevenZip
