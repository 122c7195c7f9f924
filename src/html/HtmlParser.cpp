#include "html/HtmlParser.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cstdint>
#include <new>

namespace {

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IsBlank(char16_t c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Attribute text classes.
enum TCharClass : std::uint8_t { ccOther, ccBlank, ccQuote, ccEquals };

TCharClass ClassOf(char16_t c) {
    if (c > u'=')
        return ccOther;
    if (IsBlank(c))
        return ccBlank;
    if (c == u'"' || c == u'\'')
        return ccQuote;
    return c == u'=' ? ccEquals : ccOther;
}

// The name of a tag: the run of "other" characters its text starts with.
std::size_t NameLength(std::u16string_view text) {
    std::size_t length = 0;
    while (length < text.size() && ClassOf(text[length]) == ccOther)
        ++length;
    return length;
}

// A run of characters gathered from a base text. While the characters are consecutive in
// the base it is only a slice of it; a gap moves it into its own buffer.
class TGatheredText {
public:
    explicit TGatheredText(std::u16string& buffer) : FBuffer(buffer) {}

    void SetBase(const char16_t* base) { FBase = base; }
    void Clear() {
        FLength = 0;
        FSpilled = false;
    }
    bool Empty() const { return Length() == 0; }
    std::size_t Length() const { return FSpilled ? FBuffer.size() : FLength; }
    std::u16string_view View() const {
        return FSpilled ? std::u16string_view(FBuffer) : std::u16string_view(FBase + FStart, FLength);
    }
    // Appends the characters at the 0-based index and the count that follow.
    void Append(std::size_t index, std::size_t count = 1) {
        if (FSpilled) {
            FBuffer.append(FBase + index, count);
        } else if (FLength == 0) {
            FStart = index;
            FLength = count;
        } else if (FStart + FLength == index) {
            FLength += count;
        } else {
            FBuffer.assign(FBase + FStart, FLength);
            FBuffer.append(FBase + index, count);
            FSpilled = true;
        }
    }

private:
    std::u16string& FBuffer;
    const char16_t* FBase = nullptr;
    std::size_t FStart = 0;
    std::size_t FLength = 0;
    bool FSpilled = false;
};

// Integer attribute values: leading spaces, one sign, a "$", "x" or "0x" prefix for
// hexadecimal digits; anything else, or a value outside 32 bits, reads 0.
std::int32_t AttributeToInt(std::u16string_view s) {
    std::size_t k = 0;
    while (k < s.size() && s[k] == u' ')
        ++k;
    bool negative = false;
    if (k < s.size() && (s[k] == u'+' || s[k] == u'-')) {
        negative = s[k] == u'-';
        ++k;
    }
    unsigned base = 10;
    if (k < s.size() && (s[k] == u'$' || s[k] == u'x' || s[k] == u'X')) {
        base = 16;
        ++k;
    } else if (k + 1 < s.size() && s[k] == u'0' && (s[k + 1] == u'x' || s[k + 1] == u'X')) {
        base = 16;
        k += 2;
    }
    if (k == s.size())
        return 0;
    constexpr std::uint64_t kLimit = std::uint64_t(INT32_MAX) + 1;
    std::uint64_t value = 0;
    for (; k < s.size(); ++k) {
        const char16_t c = s[k];
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && LowerAscii(c) >= u'a' && LowerAscii(c) <= u'f')
            digit = LowerAscii(c) - u'a' + 10;
        else
            return 0;
        value = value * base + digit;
        if (value > kLimit)
            return 0;
    }
    if (negative)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    return value == kLimit ? 0 : static_cast<std::int32_t>(value);
}

// Scan classes of the characters below 256: what the per-character rules care about.
enum : std::uint8_t { kMarker = 1, kLess = 2, kGreater = 4, kSlash = 8 };

class TParsingGuard {
public:
    explicit TParsingGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TParsingGuard() { FFlag = false; }

private:
    bool& FFlag;
};

}  // namespace

// ---- TclHtmlTagList ------------------------------------------------------------------

TclHtmlTagList::TclHtmlTagList(bool AOwnsObjects, std::pmr::memory_resource* AMemory)
    : FList(AMemory), FOwnsObjects(AOwnsObjects) {}

TclHtmlTagList::~TclHtmlTagList() { Clear(); }

void TclHtmlTagList::Clear() {
    // The memory of owned tags is the parser's arena, which takes it back as a whole.
    if (FOwnsObjects) {
        for (TclHtmlTag* tag : FList)
            tag->~TclHtmlTag();
    }
    FList.clear();
}

TclHtmlTag* TclHtmlTagList::GetItem(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FList[Index];
}

int TclHtmlTagList::IndexOf(const TclHtmlTag* ATag) const {
    const auto it = std::find(FList.begin(), FList.end(), ATag);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

TclHtmlTag* TclHtmlTagList::TagByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const {
    for (std::size_t i = std::max(IndexOf(StartFrom), 0); i < FList.size(); ++i) {
        if (SameText(FList[i]->Name(), AName))
            return FList[i];
    }
    return nullptr;
}

TclHtmlTag* TclHtmlTagList::TagByAttributeName(std::u16string_view AName, std::u16string_view AttrName,
                                               std::u16string_view AttrValue,
                                               const TclHtmlTag* StartFrom) const {
    for (std::size_t i = std::max(IndexOf(StartFrom), 0); i < FList.size(); ++i) {
        TclHtmlTag* tag = FList[i];
        if (!SameText(tag->Name(), AName))
            continue;
        const TclHtmlAttribute* attribute = tag->AttributeByName(AttrName);
        if (attribute != nullptr && SameText(attribute->Value(), AttrValue))
            return tag;
    }
    return nullptr;
}

void TclHtmlTagList::AssignList(std::vector<std::u16string>& AList) const {
    AList.clear();
    for (const TclHtmlTag* tag : FList)
        AList.emplace_back(tag->TagSource());
}

TclHtmlForm* TclHtmlFormList::FormByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const {
    return Cast(TagByAttributeName(u"form", u"name", AName, StartFrom));
}

// ---- TclHtmlTagStack, TclTagLexemChecker --------------------------------------------

TclHtmlTag* TclHtmlTagStack::Pop() {
    if (FList.empty())
        return nullptr;
    TclHtmlTag* top = FList.back();
    FList.pop_back();
    return top;
}

void TclTagLexemChecker::AddLexem(std::u16string_view ALexem, std::u16string_view AEndLexem) {
    FLexems.emplace_back(ALexem);
    FEndLexems.emplace_back(AEndLexem);
    FLexemCounters.push_back(1);
    FEndLexemCounters.push_back(1);
}

void TclTagLexemChecker::Reset() {
    std::fill(FLexemCounters.begin(), FLexemCounters.end(), 1);
    std::fill(FEndLexemCounters.begin(), FEndLexemCounters.end(), 1);
}

TclCheckLexemResult TclTagLexemChecker::CheckLexems(char16_t AKey) {
    // A mismatch starts the marker over without trying the key as its first character.
    const auto advance = [AKey](std::int32_t& counter, const std::u16string& lexem) {
        const auto length = static_cast<std::int32_t>(lexem.size());
        counter = counter <= length && AKey == lexem[counter - 1] ? counter + 1 : 1;
    };
    FCheckedLexem = -1;
    const std::size_t count = FLexems.size();
    for (std::size_t k = 0; k < count; ++k) {
        advance(FLexemCounters[k], FLexems[k]);
        advance(FEndLexemCounters[k], FEndLexems[k]);
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (FEndLexemCounters[k] > static_cast<std::int32_t>(FEndLexems[k].size())) {
            FCheckedLexem = static_cast<std::int32_t>(k);
            return clLeaveTag;
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (FLexemCounters[k] > static_cast<std::int32_t>(FLexems[k].size())) {
            FCheckedLexem = static_cast<std::int32_t>(k);
            return clEnterTag;
        }
    }
    return clNone;
}

// ---- TclHtmlTag ----------------------------------------------------------------------

namespace {
std::pmr::memory_resource* MemoryOf(TclHtmlParser* AParser, std::pmr::memory_resource* arena) {
    return AParser != nullptr ? arena : std::pmr::new_delete_resource();
}
}  // namespace

TclHtmlTag::TclHtmlTag(std::u16string_view AName, std::u16string_view ATagSource, TclHtmlTag* AOwner,
                       TclHtmlParser* AParser)
    : TclHtmlTag(tkTag, AName, ATagSource, AOwner, AParser) {}

TclHtmlTag::TclHtmlTag(TKind AKind, std::u16string_view AName, std::u16string_view ATagSource,
                       TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : FAttributes(MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)),
      FName(AName),
      FOwner(AOwner),
      FParser(AParser),
      FTagSource(ATagSource),
      FKind(AKind) {}

TclHtmlTag::~TclHtmlTag() { ClearAttributes(); }

void TclHtmlTag::AddAttribute(TclHtmlAttribute* Attribute) {
    if (FAttributes.empty())
        FAttributes.reserve(4);
    FAttributes.push_back(Attribute);
    Attribute->FOwner = this;
}

void TclHtmlTag::ClearAttributes() {
    // Attributes live in the parser's arena like their tag.
    for (TclHtmlAttribute* attribute : FAttributes)
        attribute->~TclHtmlAttribute();
    FAttributes.clear();
}

TclHtmlAttribute* TclHtmlTag::GetAttribute(int Index) const {
    if (Index < 0 || Index >= AttributeCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FAttributes[Index];
}

TclHtmlAttribute* TclHtmlTag::AttributeByName(std::u16string_view AName) const {
    for (TclHtmlAttribute* attribute : FAttributes) {
        if (SameText(attribute->FName, AName))
            return attribute;
    }
    return nullptr;
}

std::u16string_view TclHtmlTag::AttributeValue(std::u16string_view AName) const {
    const TclHtmlAttribute* attribute = AttributeByName(AName);
    return attribute != nullptr ? attribute->FValue : std::u16string_view();
}

std::u16string_view TclHtmlTag::GetText() const {
    if (!FIsText && FNextTag != nullptr && FNextTag->FIsText && FNextTag->FOwner != FOwner)
        return FNextTag->FTagSource;
    return FTagSource;
}

void TclHtmlTag::AddToCollections() {}

void TclHtmlTag::TagParsed() {
    if (SameText(FName, u"input") || SameText(FName, u"select") || SameText(FName, u"textarea"))
        FParser->AddFormControl(this, FOwner);
}

bool TclHtmlTag::IsCellContent() { return true; }

void TclHtmlTag::CompleteParsing(std::u16string_view AAttrText, std::int32_t APos) {
    // The table stack as it was before this tag registers: a table that opens inside a
    // cell is content of that cell.
    TclHtmlTable* top = FParser->TopTable();
    const bool content = IsCellContent();
    const bool cellTag = content && FParser->CurrentCell() != nullptr;
    if (content)
        FParser->AddToCurrentCell(this);
    AddToCollections();
    FParser->ParseAttributes(this, AAttrText, APos);
    FParser->DoParseTag(this);
    TagParsed();
    if (cellTag) {
        TclHtmlTableRow* row = top->Rows().Last();
        FParser->DoParseTableCellTag(top, row, row->Cells().Last(), this);
    }
}

// ---- element classes -----------------------------------------------------------------

TclHtmlForm::TclHtmlForm(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                         TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FControls(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

void TclHtmlForm::AddToCollections() { Parser()->FForms.Add(this); }

void TclHtmlForm::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseForm(this);
}

TclHtmlLink::TclHtmlLink(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                         TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FTags(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

void TclHtmlLink::AddToCollections() {
    Parser()->FLinks.Add(this);
    Parser()->FCurrentLink = this;
}

void TclHtmlLink::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseLink(this);
}

std::u16string TclHtmlLink::LinkText() const {
    std::u16string text;
    for (const TclHtmlTag* tag : FTags) {
        if (tag->IsText())
            text += tag->Text();
    }
    std::size_t first = 0;
    while (first < text.size() && text[first] <= u' ')
        ++first;
    std::size_t last = text.size();
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

TclHtmlFrame::TclHtmlFrame(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

void TclHtmlFrame::AddToCollections() { Parser()->FFrames.Add(this); }

void TclHtmlFrame::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseFrame(this);
}

TclHtmlImage::TclHtmlImage(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

std::int32_t TclHtmlImage::Height() const { return AttributeToInt(AttributeValue(u"height")); }
std::int32_t TclHtmlImage::Width() const { return AttributeToInt(AttributeValue(u"width")); }

void TclHtmlImage::AddToCollections() { Parser()->FImages.Add(this); }

void TclHtmlImage::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseImage(this);
}

TclHtmlTable::TclHtmlTable(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                           TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FRows(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTable::Border() const { return AttributeToInt(AttributeValue(u"border")); }
std::int32_t TclHtmlTable::CellSpacing() const { return AttributeToInt(AttributeValue(u"cellspacing")); }
std::int32_t TclHtmlTable::CellPadding() const { return AttributeToInt(AttributeValue(u"cellpadding")); }
std::int32_t TclHtmlTable::Width() const { return AttributeToInt(AttributeValue(u"width")); }
std::int32_t TclHtmlTable::Height() const { return AttributeToInt(AttributeValue(u"height")); }

void TclHtmlTable::AddToCollections() {
    Parser()->FTables.Add(this);
    if (Parser()->FTableStack != nullptr)
        Parser()->FTableStack->Push(this);
}

void TclHtmlTable::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseTable(this);
}

TclHtmlTableRow::TclHtmlTableRow(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                                 TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FCells(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTableRow::ColSpan() const { return AttributeToInt(AttributeValue(u"colspan")); }
std::int32_t TclHtmlTableRow::RowSpan() const { return AttributeToInt(AttributeValue(u"rowspan")); }
std::int32_t TclHtmlTableRow::Width() const { return AttributeToInt(AttributeValue(u"width")); }
std::int32_t TclHtmlTableRow::Height() const { return AttributeToInt(AttributeValue(u"height")); }

void TclHtmlTableRow::AddToCollections() {
    if (TclHtmlTable* table = Parser()->TopTable())
        table->FRows.Add(this);
}

void TclHtmlTableRow::TagParsed() {
    TclHtmlTag::TagParsed();
    if (TclHtmlTable* table = Parser()->TopTable())
        Parser()->DoParseTableRow(table, this);
}

TclHtmlTableCell::TclHtmlTableCell(std::u16string_view AName, std::u16string_view AText,
                                   TclHtmlTag* AOwner, TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser),
      FTags(false, MemoryOf(AParser, AParser != nullptr ? &AParser->FArena : nullptr)) {}

std::int32_t TclHtmlTableCell::ColSpan() const { return AttributeToInt(AttributeValue(u"colspan")); }
std::int32_t TclHtmlTableCell::RowSpan() const { return AttributeToInt(AttributeValue(u"rowspan")); }
std::int32_t TclHtmlTableCell::Width() const { return AttributeToInt(AttributeValue(u"width")); }
std::int32_t TclHtmlTableCell::Height() const { return AttributeToInt(AttributeValue(u"height")); }

void TclHtmlTableCell::AddToCollections() {
    TclHtmlTable* table = Parser()->TopTable();
    if (table != nullptr && table->Rows().Count() > 0)
        table->Rows().Last()->FCells.Add(this);
}

void TclHtmlTableCell::TagParsed() {
    TclHtmlTag::TagParsed();
    TclHtmlTable* table = Parser()->TopTable();
    if (table != nullptr && table->Rows().Count() > 0)
        Parser()->DoParseTableCell(table, table->Rows().Last(), this);
}

TclHtmlMetaTag::TclHtmlMetaTag(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                               TclHtmlParser* AParser)
    : TclHtmlTag(Kind, AName, AText, AOwner, AParser) {}

void TclHtmlMetaTag::AddToCollections() { Parser()->FMetaTags.Add(this); }

void TclHtmlMetaTag::TagParsed() {
    TclHtmlTag::TagParsed();
    Parser()->DoParseMetaTag(this);
}

// ---- TclHtmlParser -------------------------------------------------------------------

TclHtmlParser::TclHtmlParser()
    : FTags(true),
      FForms(false),
      FLinks(false),
      FImages(false),
      FFrames(false),
      FTables(false),
      FMetaTags(false) {
    InitNonClosingTags(FNonClosingTags);
}

TclHtmlParser::~TclHtmlParser() {
    // The typed lists only refer to tags; Tags ends them, and the arena goes last.
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FFrames.Clear();
    FTables.Clear();
    FMetaTags.Clear();
    FTags.Clear();
}

void TclHtmlParser::DoParseTag(TclHtmlTag* ATag) {
    if (OnParseTag)
        OnParseTag(this, ATag);
}
void TclHtmlParser::DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* Attribute) {
    if (OnParseAttribute)
        OnParseAttribute(this, ATag, Attribute);
}
void TclHtmlParser::DoParseForm(TclHtmlForm* AForm) {
    if (OnParseForm)
        OnParseForm(this, AForm);
}
void TclHtmlParser::DoParseLink(TclHtmlLink* ALink) {
    if (OnParseLink)
        OnParseLink(this, ALink);
}
void TclHtmlParser::DoParseFrame(TclHtmlFrame* AFrame) {
    if (OnParseFrame)
        OnParseFrame(this, AFrame);
}
void TclHtmlParser::DoParseImage(TclHtmlImage* AImage) {
    if (OnParseImage)
        OnParseImage(this, AImage);
}
void TclHtmlParser::DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl) {
    if (OnParseFormControl)
        OnParseFormControl(this, AForm, AControl);
}
void TclHtmlParser::DoParseTable(TclHtmlTable* ATable) {
    if (OnParseTable)
        OnParseTable(this, ATable);
}
void TclHtmlParser::DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow) {
    if (OnParseTableRow)
        OnParseTableRow(this, ATable, ARow);
}
void TclHtmlParser::DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell) {
    if (OnParseTableCell)
        OnParseTableCell(this, ATable, ARow, ACell);
}
void TclHtmlParser::DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell,
                                        TclHtmlTag* ATag) {
    if (OnParseTableCellTag)
        OnParseTableCellTag(this, ATable, ARow, ACell, ATag);
}
void TclHtmlParser::DoParseMetaTag(TclHtmlMetaTag* ATag) {
    if (OnParseMetaTag)
        OnParseMetaTag(this, ATag);
}

void TclHtmlParser::Clear() {
    if (FParsing)
        throw Exception("The HTML parser cannot be cleared while it parses");
    FForms.Clear();
    FLinks.Clear();
    FImages.Clear();
    FFrames.Clear();
    FTables.Clear();
    FMetaTags.Clear();
    FTags.Clear();
    FCurrentLink = nullptr;
    FArena.Reset();
    FTitle.clear();
    FAuthor.clear();
    FDescription.clear();
    FKeywords.clear();
}

void TclHtmlParser::Parse(const std::vector<std::u16string>& AHtml) {
    std::u16string text;
    std::size_t size = 0;
    for (const std::u16string& line : AHtml)
        size += line.size() + 2;
    text.reserve(size);
    for (const std::u16string& line : AHtml) {
        text += line;
        text += u"\r\n";
    }
    Parse(text);
}

void TclHtmlParser::Parse(const std::u16string& AHtml) {
    if (FParsing)
        throw Exception("The HTML parser cannot start a parse while it parses");
    // Positions are 32-bit; a longer text cannot be described.
    if (AHtml.size() > static_cast<std::size_t>(INT32_MAX) - 2)
        throw Exception("The HTML text is too long to parse");
    Clear();
    FHTML = AHtml;
    if (FHTML.empty())
        return;
    TParsingGuard guard(FParsing);
    FActiveMethod = FParseMethod;
    FActiveClosingTags = FIncludeClosingTags;
    FTableStackStorage.Clear();
    FTableStack = &FTableStackStorage;
    FCurrentLink = nullptr;
    try {
        Scan();
    } catch (...) {
        FTableStack = nullptr;
        throw;
    }
    FTableStack = nullptr;
    ExtractPageInfo();
}

void TclHtmlParser::Scan() {
    TclTagLexemChecker checker;
    InitLexems(checker);
    TclHtmlTagStack& stack = FOpenElements;
    stack.Clear();

    // Characters that touch a marker must go through the checker one by one; every other
    // character leaves its counters at 1, so a run of them can be taken whole.
    std::uint8_t classes[256] = {};
    classes[u'<'] |= kLess;
    classes[u'>'] |= kGreater;
    classes[u'/'] |= kSlash;
    bool wideMarkers = false;
    const auto markChars = [&](const std::u16string& lexem) {
        if (lexem.empty()) {
            // An empty marker matches at every key: no character can be skipped.
            std::for_each(std::begin(classes), std::end(classes), [](std::uint8_t& c) { c |= kMarker; });
            wideMarkers = true;
        }
        for (const char16_t m : lexem) {
            if (m >= 256)
                wideMarkers = true;
            else if (m >= u'a' && m <= u'z')
                classes[m] |= kMarker, classes[m - 32] |= kMarker;
            else if (!(m >= u'A' && m <= u'Z'))  // the key is folded: an upper-case letter never matches
                classes[m] |= kMarker;
        }
    };
    for (const std::u16string& lexem : checker.Lexems())
        markChars(lexem);
    for (const std::u16string& lexem : checker.EndLexems())
        markChars(lexem);

    const char16_t* const s = FHTML.data();
    const std::size_t n = FHTML.size();
    std::u16string tagBuffer;
    std::u16string textBuffer;
    TGatheredText tagText(tagBuffer);
    TGatheredText pendingText(textBuffer);
    tagText.SetBase(s);
    pendingText.SetBase(s);
    bool inTag = false;
    bool closing = false;
    bool inComment = false;
    std::int32_t tagStart = 1;

    std::size_t index = 0;  // 0-based; the position of s[index] is index + 1
    while (index < n) {
        const char16_t c = s[index];
        const bool textWanted = TextWanted();
        const std::uint8_t mask = inComment ? kMarker
                                  : inTag   ? (kMarker | kLess | kGreater | kSlash)
                                  : textWanted ? (kMarker | kLess | kGreater)
                                               : (kMarker | kLess);
        const auto quiet = [&](char16_t ch) { return ch < 256 ? (classes[ch] & mask) == 0 : !wideMarkers; };
        if (quiet(c)) {
            std::size_t end = index + 1;
            while (end < n && quiet(s[end]))
                ++end;
            if (inComment) {
                // skipped
            } else if (inTag) {
                tagText.Append(index, end - index);
            } else if (textWanted) {
                pendingText.Append(index, end - index);
            }
            checker.Reset();
            index = end;
            continue;
        }

        const auto i = static_cast<std::int32_t>(index + 1);
        const TclCheckLexemResult r = checker.CheckLexems(LowerAscii(c));
        if (r == clEnterTag && !inComment) {
            tagText.Append(index);
            inComment = true;
            ParseTagSource(tagText.View(), stack.Top(), i, tagStart + 1);
            inTag = false;
            closing = false;
        }
        if (r == clLeaveTag) {
            inComment = false;
            if (FActiveClosingTags) {
                TclHtmlTag* top = stack.Top();
                const auto length = static_cast<std::int32_t>(checker.EndLexems()[checker.CheckedLexem()].size());
                TclHtmlTag* marker = CreateTag(tagText.View(), {}, top != nullptr ? top->Owner() : nullptr,
                                               i - length + 1);
                marker->FIsClosingTag = true;
            }
        }
        if (inComment) {
            ++index;
            continue;
        }

        switch (c) {
        case u'/':
            if (inTag) {
                if (index > 0 && s[index - 1] == u'<')
                    closing = true;
                else if (index + 1 < n && s[index + 1] != u'>')
                    tagText.Append(index);
            } else if (TextWanted()) {
                pendingText.Append(index);
            }
            break;
        case u'<':
            if (!inTag) {
                tagText.Clear();
                tagStart = i;
                inTag = true;
                if (TextWanted() && !pendingText.Empty()) {
                    CreateTextTag(pendingText.View(), stack.Top(),
                                  i - static_cast<std::int32_t>(pendingText.Length()));
                }
                pendingText.Clear();
            }
            break;
        case u'>':
            if (!inTag)
                break;
            if (closing) {
                const std::u16string_view name = tagText.View();
                TclHtmlTag* top = stack.Top();
                TclHtmlTag* owner = top != nullptr ? top->Owner() : nullptr;
                if (top != nullptr && SameText(top->Name(), name)) {
                    stack.Pop();
                    if (!FTableStack->IsEmpty() && SameText(name, u"table"))
                        FTableStack->Pop();
                }
                if (SameText(name, u"a"))
                    FCurrentLink = nullptr;
                if (FActiveClosingTags) {
                    TclHtmlTag* marker =
                        CreateTag(name, {}, owner, i - static_cast<std::int32_t>(name.size()) - 2);
                    marker->FIsClosingTag = true;
                }
            } else if (TagsWanted()) {
                const std::u16string_view text = tagText.View();
                if (s[index - 1] != u'/' && !IsNonClosingTag(text)) {
                    if (TclHtmlTag* tag = ParseTagSource(text, stack.Top(), i, tagStart + 1))
                        stack.Push(tag);
                } else {
                    TclHtmlTag* tag = ParseTagSource(text, stack.Top(), i, tagStart + 1);
                    if (tag != nullptr && SameText(tag->Name(), u"a"))
                        FCurrentLink = nullptr;
                }
            }
            inTag = false;
            closing = false;
            tagText.Clear();
            tagStart = i;
            break;
        default:
            if (inTag)
                tagText.Append(index);
            else if (TextWanted())
                pendingText.Append(index);
            break;
        }
        ++index;
    }
    // Text after the last "<" and an unfinished tag are dropped.
}

TclHtmlTag* TclHtmlParser::ParseTagSource(std::u16string_view ATagText, TclHtmlTag* AOwner,
                                          std::int32_t AEndPos, std::int32_t AStartPos) {
    if (ATagText.empty())
        return nullptr;
    const std::u16string_view text = StoreText(ATagText);
    const std::size_t nameLength = NameLength(text);
    TclHtmlTag* tag = CreateTag(text.substr(0, nameLength), RemoveLineBreaks(text), AOwner, AEndPos + 1);
    if (FCurrentLink != nullptr)
        FCurrentLink->FTags.Add(tag);
    tag->CompleteParsing(text.substr(nameLength), AStartPos + static_cast<std::int32_t>(nameLength));
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTag(std::u16string_view AName, std::u16string_view AText,
                                     TclHtmlTag* AOwner, std::int32_t APos) {
    TclHtmlTag* tag;
    const auto is = [AName](std::u16string_view name) { return SameText(AName, name); };
    switch (AName.size()) {
    case 1:
        tag = is(u"a") ? NewTag<TclHtmlLink>(AName, AText, AOwner) : nullptr;
        break;
    case 2:
        tag = is(u"tr")                 ? static_cast<TclHtmlTag*>(NewTag<TclHtmlTableRow>(AName, AText, AOwner))
              : is(u"td") || is(u"th") ? NewTag<TclHtmlTableCell>(AName, AText, AOwner)
                                        : nullptr;
        break;
    case 3:
        tag = is(u"img") ? NewTag<TclHtmlImage>(AName, AText, AOwner) : nullptr;
        break;
    case 4:
        tag = is(u"form")   ? static_cast<TclHtmlTag*>(NewTag<TclHtmlForm>(AName, AText, AOwner))
              : is(u"meta") ? NewTag<TclHtmlMetaTag>(AName, AText, AOwner)
                            : nullptr;
        break;
    case 5:
        tag = is(u"frame")   ? static_cast<TclHtmlTag*>(NewTag<TclHtmlFrame>(AName, AText, AOwner))
              : is(u"table") ? NewTag<TclHtmlTable>(AName, AText, AOwner)
                             : nullptr;
        break;
    case 6:
        tag = is(u"iframe") ? NewTag<TclHtmlFrame>(AName, AText, AOwner) : nullptr;
        break;
    default:
        tag = nullptr;
        break;
    }
    if (tag == nullptr)
        tag = NewTag<TclHtmlTag>(AName, AText, AOwner);
    AppendTag(tag);
    tag->FInnerTextPos = APos;
    return tag;
}

TclHtmlTag* TclHtmlParser::CreateTextTag(std::u16string_view AText, TclHtmlTag* AOwner, std::int32_t APos) {
    TclHtmlTag* tag = NewTag<TclHtmlTag>({}, AText, AOwner);
    AppendTag(tag);
    if (FCurrentLink != nullptr)
        FCurrentLink->FTags.Add(tag);
    tag->FInnerTextPos = APos;
    const bool inCell = AddToCurrentCell(tag);
    tag->FIsText = true;
    DoParseTag(tag);
    if (inCell) {
        TclHtmlTable* top = TopTable();
        TclHtmlTableRow* row = top->Rows().Last();
        DoParseTableCellTag(top, row, row->Cells().Last(), tag);
    }
    return tag;
}

void TclHtmlParser::ParseAttributes(TclHtmlTag* ATag, std::u16string_view AAttrText, std::int32_t APos) {
    if (AAttrText.empty() || SameText(ATag->Name(), u"!DOCTYPE"))
        return;
    const std::u16string_view text = StoreText(AAttrText);
    FValueBuffer.clear();
    TGatheredText value(FValueBuffer);
    value.SetBase(text.data());
    std::size_t nameStart = 0;
    std::size_t nameLength = 0;
    std::int32_t valueStart = 0;
    char16_t quoteChar = 0;
    bool N = false, E = false, V = false, Q = false, W = false;

    const auto addToName = [&](std::size_t k) {
        if (N) {
            ++nameLength;  // names are runs of consecutive "other" characters
        } else {
            nameStart = k;
            nameLength = 1;
            N = true;
        }
    };
    const auto addToValue = [&](std::size_t k) {
        if (V) {
            value.Append(k);
        } else {
            valueStart = APos + static_cast<std::int32_t>(k);
            value.Clear();
            value.Append(k);
            V = true;
        }
    };
    const auto name = [&] { return text.substr(nameStart, nameLength); };
    const auto emit = [&] { CreateAttribute(ATag, name(), value.View(), valueStart); };
    const auto emitBare = [&] { CreateAttribute(ATag, name(), {}, 0); };
    const auto reset = [&] { N = E = V = Q = false; };

    for (std::size_t k = 0; k < text.size(); ++k) {
        const char16_t c = text[k];
        switch (ClassOf(c)) {
        case ccBlank:
            if (Q) {
                addToValue(k);
            } else if (V) {
                emit();
                reset();
            } else if (N) {
                W = true;
            }
            break;
        case ccOther:
            if (W) {
                emitBare();
                reset();
                addToName(k);
            } else if (E) {
                addToValue(k);
            } else if (V) {
                emit();
                reset();
                addToName(k);
            } else {
                addToName(k);
            }
            W = false;
            break;
        case ccEquals:
            if (Q || V) {
                addToValue(k);
            } else {
                E = N;
                N = false;
                V = false;
            }
            W = false;
            break;
        case ccQuote:
            if (E && Q) {
                if (c == quoteChar) {
                    if (!V)
                        emitBare();
                    Q = false;
                    E = false;
                } else {
                    addToValue(k);
                }
            } else if (E) {
                quoteChar = c;
                Q = true;
            } else {
                reset();
            }
            W = false;
            break;
        }
    }
    if (V)
        emit();
    else if (N)
        emitBare();
}

TclHtmlAttribute* TclHtmlParser::CreateAttribute(TclHtmlTag* ATag, std::u16string_view AName,
                                                 std::u16string_view AValue, std::int32_t APos) {
    void* memory = FArena.allocate(sizeof(TclHtmlAttribute), alignof(TclHtmlAttribute));
    auto* attribute = ::new (memory) TclHtmlAttribute(StoreText(AName), StoreText(AValue));
    attribute->FInnerTextPos = APos;
    ATag->AddAttribute(attribute);
    DoParseAttribute(ATag, attribute);
    return attribute;
}

void TclHtmlParser::InitLexems(TclTagLexemChecker& AChecker) { AChecker.AddLexem(u"<!--", u"-->"); }

void TclHtmlParser::InitNonClosingTags(std::vector<std::u16string>& AList) {
    for (const char16_t* name :
         {u"br", u"input", u"select", u"textarea", u"frame", u"iframe", u"img", u"!doctype", u"link"})
        AList.emplace_back(name);
}

bool TclHtmlParser::IsNonClosingTag(std::u16string_view ATagText) const {
    if (ATagText.empty())
        return true;
    std::u16string_view name = ATagText.substr(0, NameLength(ATagText));
    while (!name.empty() && name.front() <= u' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() <= u' ')
        name.remove_suffix(1);
    for (const std::u16string& entry : FNonClosingTags) {
        if (entry.size() != name.size())
            continue;
        std::size_t k = 0;
        while (k < name.size() && LowerAscii(name[k]) == entry[k])
            ++k;
        if (k == name.size())
            return true;
    }
    return false;
}

std::u16string_view TclHtmlParser::StoreText(std::u16string_view AText) {
    if (AText.empty())
        return {};
    const std::less_equal<const char16_t*> notAfter;
    const char16_t* begin = FHTML.data();
    if (notAfter(begin, AText.data()) && notAfter(AText.data() + AText.size(), begin + FHTML.size()))
        return AText;
    if (FArena.HoldsRecent(AText))
        return AText;
    return FArena.CopyText(AText);
}

std::u16string_view TclHtmlParser::RemoveLineBreaks(std::u16string_view AText) {
    const auto isBreak = [](char16_t c) { return c == 13 || c == 10 || c == 9; };
    std::size_t first = 0;
    while (first < AText.size() && !isBreak(AText[first]))
        ++first;
    if (first == AText.size())
        return AText;
    auto* out = static_cast<char16_t*>(FArena.allocate(AText.size() * sizeof(char16_t), alignof(char16_t)));
    std::size_t length = 0;
    for (const char16_t c : AText) {
        if (!isBreak(c))
            out[length++] = c;
    }
    return {out, length};
}

void TclHtmlParser::AppendTag(TclHtmlTag* ATag) {
    if (TclHtmlTag* last = FTags.Last())
        last->FNextTag = ATag;
    FTags.Add(ATag);
}

TclHtmlTable* TclHtmlParser::TopTable() const {
    if (FTableStack == nullptr || FTableStack->IsEmpty())
        return nullptr;
    return static_cast<TclHtmlTable*>(FTableStack->Top());
}

TclHtmlTableCell* TclHtmlParser::CurrentCell() const {
    const TclHtmlTable* table = TopTable();
    if (table == nullptr)
        return nullptr;
    const TclHtmlTableRow* row = table->FRows.Last();
    return row != nullptr ? row->Cells().Last() : nullptr;
}

bool TclHtmlParser::AddToCurrentCell(TclHtmlTag* ATag) {
    TclHtmlTableCell* cell = CurrentCell();
    if (cell == nullptr)
        return false;
    cell->FTags.Add(ATag);
    return true;
}

void TclHtmlParser::AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart) {
    for (TclHtmlTag* tag = AStart; tag != nullptr; tag = tag->Owner()) {
        if (tag->FKind == TclHtmlForm::Kind) {
            auto* form = static_cast<TclHtmlForm*>(tag);
            form->FControls.Add(AControl);
            DoParseFormControl(form, AControl);
            return;
        }
    }
}

void TclHtmlParser::ExtractPageInfo() {
    if (const TclHtmlTag* title = FTags.TagByName(u"title", nullptr)) {
        const TclHtmlTag* next = title->NextTag();
        if (next != nullptr && next->IsText())
            FTitle = next->Text();
    }
    const auto metaContent = [this](std::u16string_view name, std::u16string& target) {
        for (const TclHtmlTag* tag : FMetaTags) {
            if (SameText(tag->Name(), u"meta") && SameText(tag->AttributeValue(u"name"), name)) {
                target = tag->AttributeValue(u"content");
                return;
            }
        }
    };
    metaContent(u"author", FAuthor);
    metaContent(u"description", FDescription);
    metaContent(u"keywords", FKeywords);
}
