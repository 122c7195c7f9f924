#pragma once
// The result record, the record that travels in a worker message, and the
// thread-safe list both live in.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One search result. Records are shared: the result list, a tile, a batch list and a
// running detail worker may all hold one, and it lives until the last lets go.
class TSearchObj {
public:
    std::u16string KeyWords;
    std::u16string Caption;
    std::u16string SearchUrl;
    std::u16string Referer;
    std::u16string Size;
    std::u16string eMuleAddr;
    std::int32_t SourceIndex = 0;
    std::int32_t SourcePage = 0;
};
using TSearchObjRef = std::shared_ptr<TSearchObj>;

// A list guarded by its own lock (the TThreadList of the worker messages).
template <class T>
class TThreadList {
public:
    // Holds the lock while the caller works on the items.
    class TLockedList {
    public:
        TLockedList(std::mutex& mutex, std::vector<T>& items) : FLock(mutex), FItems(items) {}
        std::vector<T>& Items() { return FItems; }

    private:
        std::unique_lock<std::mutex> FLock;
        std::vector<T>& FItems;
    };

    TLockedList LockList() { return TLockedList(FMutex, FItems); }
    void Add(T item) {
        std::lock_guard<std::mutex> lock(FMutex);
        FItems.push_back(std::move(item));
    }
    std::size_t Count() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FItems.size();
    }
    std::vector<T> Snapshot() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FItems;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(FMutex);
        FItems.clear();
    }

private:
    mutable std::mutex FMutex;
    std::vector<T> FItems;
};
using TSearchObjList = TThreadList<TSearchObjRef>;

// The record whose address travels as the second parameter of a worker message.
// The sender owns it and frees it once the (synchronous) send has returned; a
// receiver that keeps the batch list moves ResultObjects out.
struct TThreadMessageData {
    std::string ResultData;                          // detail status: "", "E" or "L"
    TSearchObjRef ResultObject;                      // the record a detail reply is about
    std::unique_ptr<TSearchObjList> ResultObjects;   // the records of one list page
};

// The file type of a tile.
enum TRFileType { RFTDefault, RFTVideo, RFTMusic, RFTOther };

// Worker events; every creator leaves them empty and no worker raises them.
using TOnLog = std::function<void(const std::string& S, std::int32_t I)>;
using TOnFinish = std::function<void(const std::string& S, std::int32_t I)>;
using TOnLogDetail = std::function<void(const std::string& S, TSearchObj* Obj, std::int32_t I)>;
using TOnFinishDetail = std::function<void(const std::string& S, TSearchObj* Obj, std::int32_t I)>;
