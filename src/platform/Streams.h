#pragma once
// Byte streams with a position, as the HTTP client and the resource copier use them.
#include "platform/Exception.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t newSize) = 0;   // truncates or extends
    std::int64_t Position() const { return FPosition; }
    virtual void SetPosition(std::int64_t position) { FPosition = position; }
    void WriteBuffer(const void* buffer, std::size_t count);   // raises EStreamError when short
    void ReadBuffer(void* buffer, std::size_t count);

protected:
    std::int64_t FPosition = 0;
};

class TMemoryStream : public TStream {
public:
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
    void SetSize(std::int64_t newSize) override;
    const std::vector<std::uint8_t>& Data() const { return FData; }
    std::vector<std::uint8_t>& Data() { return FData; }
    void Clear();

private:
    std::vector<std::uint8_t> FData;
};

// Holds bytes that DataString() decodes as UTF-8 (an invalid byte becomes U+FFFD).
class TStringStream : public TStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string bytes) : FBytes(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FBytes.size()); }
    void SetSize(std::int64_t newSize) override;
    const std::string& Bytes() const { return FBytes; }
    std::u16string DataString() const;

private:
    std::string FBytes;
};

class TFileStream : public TStream {
public:
    enum class Mode { Create, OpenRead, OpenReadWrite };
    TFileStream(const std::string& fileName, Mode mode);   // raises EStreamError
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    // Read and Write raise EStreamError on an input/output error (not at the end of the file).
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t newSize) override;

private:
    int FHandle = -1;
    std::string FFileName;
};
