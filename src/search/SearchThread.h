#pragma once
// The search workers: the first pages of a search, the further pages, and the
// detail pages with their ed2k links. Each is created suspended, given its
// properties, resumed, and frees itself when its run ends.
#include "settings/UnitGlobalVars.h"
#include "platform/Messages.h"
#include "platform/Thread.h"
#include "search/UnitTypeDefs.h"

#include <cstdint>
#include <memory>
#include <string>

class THttpCli;
class TclHtmlParser;

// One record per cell of every result table of a parsed list page, in table, row,
// cell order; each is also added to SearchResultList while `generation` is current.
std::unique_ptr<TSearchObjList> ReadPageRecords(const TclHtmlParser& parser,
                                                const std::u16string& pageUrl,
                                                const std::string& keyWords,
                                                TSearchGeneration generation);

// Fetches the count page and up to 10 list pages of a new search.
class TKestavoExtractPageThread : public TThread {
public:
    TKestavoExtractPageThread();

    void SetOnLog(TOnLog value) { FOnLog = std::move(value); }
    void SetOnFinish(TOnFinish value) { FOnFinish = std::move(value); }
    void SetKeyWords(const std::string& value) { FKeyWords = value; }
    void SetMainHandle(HWND value) { FMainHandle = value; }
    // The search this worker belongs to; what it finds for an older one is dropped.
    void SetGeneration(TSearchGeneration value) { FGeneration = value; }
    const std::string& KeyWords() const { return FKeyWords; }
    HWND MainHandle() const { return FMainHandle; }

protected:
    void Execute() override;

private:
    std::string FLogStr;
    std::string FFinishStr;
    std::int32_t FLogI = 0;
    std::int32_t FFinishI = 0;
    TOnFinish FOnFinish;
    TOnLog FOnLog;
    std::string FKeyWords;
    HWND FMainHandle = 0;
    TSearchGeneration FGeneration = 0;
};

// Fetches the next pass of list pages of the current search.
class TKestavoSearchThread : public TThread {
public:
    TKestavoSearchThread();

    void SetOnLog(TOnLog value) { FOnLog = std::move(value); }
    void SetOnFinish(TOnFinish value) { FOnFinish = std::move(value); }
    void SetKeyWords(const std::string& value) { FKeyWords = value; }
    void SetTotalCount(std::int32_t value) { FTotalCount = value; }
    void SetMaxPage(std::int32_t value) { FMaxPage = value; }
    void SetPerPageCount(std::int32_t value) { FPerPageCount = value; }
    void SetCurPage(std::int32_t value) { FCurPage = value; }
    void SetMainHandle(HWND value) { FMainHandle = value; }
    void SetGeneration(TSearchGeneration value) { FGeneration = value; }
    // The paging pass that set PagingBusy for this worker; its end clears only that.
    void SetPagingPass(TPagingPass value) { FPagingPass = value; }
    const std::string& KeyWords() const { return FKeyWords; }

protected:
    void Execute() override;

private:
    TOnFinish FOnFinish;
    TOnLog FOnLog;
    std::string FLogStr;
    std::string FFinishStr;
    std::int32_t FLogI = 0;
    std::int32_t FFinishI = 0;
    std::string FKeyWords;
    std::int32_t FTotalCount = 0;
    std::int32_t FMaxPage = 0;
    std::int32_t FPerPageCount = 0;
    std::int32_t FCurPage = 0;
    HWND FMainHandle = 0;
    TSearchGeneration FGeneration = 0;
    TPagingPass FPagingPass = 0;
};

// Fetches the detail page of one record (FromType 1) or of every record of
// BatchDetailList (FromType 2) and writes the ed2k link into the record.
class TKestavoSearchDetailThread : public TThread {
public:
    TKestavoSearchDetailThread();

    void SetOnLog(TOnLogDetail value) { FOnLog = std::move(value); }
    void SetOnFinish(TOnFinishDetail value) { FOnFinish = std::move(value); }
    void SetSearchUrl(const std::string& value) { FSearchUrl = value; }
    void SetReferer(const std::u16string& value) { FReferer = value; }
    void SetKeyWords(const std::u16string& value) { FKeyWords = value; }
    void SetMainHandle(HWND value) { FMainHandle = value; }
    void SetSearchObject(TSearchObjRef value) { FSearchObject = std::move(value); }
    void SetFromType(std::int32_t value) { FFromType = value; }

protected:
    void Execute() override;
    // The client of the whole run.
    virtual std::unique_ptr<THttpCli> CreateClient();
    // Stores the status and code, then sends the reply about `obj`.
    void SendDetailResult(const std::string& status, const TSearchObjRef& obj, std::int32_t code);

private:
    TSearchObj* FFinishObj = nullptr;
    TSearchObj* FLogObj = nullptr;
    std::string FLogStr;
    std::string FFinishStr;
    std::int32_t FLogI = 0;
    std::int32_t FFinishI = 0;
    std::string FSearchUrl;
    TOnFinishDetail FOnFinish;
    TOnLogDetail FOnLog;
    std::u16string FReferer;
    std::u16string FKeyWords;
    HWND FMainHandle = 0;
    TSearchObjRef FSearchObject;
    std::int32_t FFromType = 0;
};
