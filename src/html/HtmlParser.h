#pragma once
// HtmlParser: a tolerant, single-pass, tag-level HTML parser. It reads a UTF-16 page once
// and makes a flat list of tags in document order, each with its attributes, the element
// that was open where it stood (its owner) and positions into the source, plus typed
// collections of forms, links, images, frames, meta tags and tables with rows and cells.
//
// Positions are 1-based indexes of UTF-16 code units in HTML(); 0 means none. Names and
// values compare equal ignoring the case of the ASCII letters only.
//
// Texts (Name, TagSource, Text, attribute names and values) are views into the parser's
// copy of the page or into its arena: like the tags themselves they stay valid until the
// next Parse or Clear, or the parser's destruction.
#include "html/HtmlArena.h"
#include "platform/Exception.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

enum TclHtmlParseMethod { pmAll, pmTagsOnly, pmTextOnly };
enum TclCheckLexemResult { clNone, clEnterTag, clLeaveTag };

// Reading a list at an index outside 0 .. Count - 1.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A typed list holding an entry of another class.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

class TclHtmlParser;
class TclHtmlTag;
class TclHtmlForm;
class TclHtmlLink;
class TclHtmlFrame;
class TclHtmlImage;
class TclHtmlTable;
class TclHtmlTableRow;
class TclHtmlTableCell;
class TclHtmlMetaTag;

class TclHtmlAttribute {
public:
    TclHtmlAttribute(std::u16string_view AName, std::u16string_view AValue)
        : FValue(AValue), FName(AName) {}

    std::u16string_view Name() const { return FName; }
    std::u16string_view Value() const { return FValue; }
    TclHtmlTag* Owner() const { return FOwner; }
    std::int32_t InnerTextPos() const { return FInnerTextPos; }

private:
    friend class TclHtmlTag;
    friend class TclHtmlParser;

    std::u16string_view FValue;
    std::u16string_view FName;
    TclHtmlTag* FOwner = nullptr;
    std::int32_t FInnerTextPos = 0;
};

class TclHtmlTagList {
public:
    using TList = std::pmr::vector<TclHtmlTag*>;

    // A list that owns its tags ends their lives when it is cleared or destroyed; their
    // memory is the arena of the parser that made them (only a parser's Tags owns).
    explicit TclHtmlTagList(bool AOwnsObjects,
                            std::pmr::memory_resource* AMemory = std::pmr::new_delete_resource());
    TclHtmlTagList(const TclHtmlTagList&) = delete;
    TclHtmlTagList& operator=(const TclHtmlTagList&) = delete;
    virtual ~TclHtmlTagList();

    int Count() const { return static_cast<int>(FList.size()); }
    TclHtmlTag* First() const { return FList.empty() ? nullptr : FList.front(); }
    TclHtmlTag* Last() const { return FList.empty() ? nullptr : FList.back(); }
    TclHtmlTag* GetItem(int Index) const;
    TclHtmlTag* Items(int Index) const { return GetItem(Index); }
    TclHtmlTag* operator[](int Index) const { return GetItem(Index); }
    TList::const_iterator begin() const { return FList.begin(); }
    TList::const_iterator end() const { return FList.end(); }

    int IndexOf(const TclHtmlTag* ATag) const;
    TclHtmlTag* TagByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const;
    TclHtmlTag* TagByAttributeName(std::u16string_view AName, std::u16string_view AttrName,
                                   std::u16string_view AttrValue, const TclHtmlTag* StartFrom) const;
    // Empties AList and fills it with the TagSource of every tag, in order.
    void AssignList(std::vector<std::u16string>& AList) const;

    // Filled by the parser; callers see the lists only as const.
    [[gnu::always_inline]] void Add(TclHtmlTag* ATag) {
        if (FList.size() == FList.capacity()) [[unlikely]]
            Grow();
        FList.push_back(ATag);
    }
    void Clear();
    void Reserve(int ACount) { FList.reserve(static_cast<std::size_t>(ACount)); }

protected:
    TList FList;
    bool FOwnsObjects;

private:
    // Rows, cells and links hold a few tags each: room for eight at once spares them the
    // growth by one, two and four.
    [[gnu::noinline]] void Grow() { FList.reserve(FList.empty() ? 8 : FList.size() * 2); }
};

class TclHtmlTag {
public:
    TclHtmlTag(std::u16string_view AName, std::u16string_view ATagSource, TclHtmlTag* AOwner,
               TclHtmlParser* AParser);
    TclHtmlTag(const TclHtmlTag&) = delete;
    TclHtmlTag& operator=(const TclHtmlTag&) = delete;
    virtual ~TclHtmlTag();

    TclHtmlTag* Owner() const { return FOwner; }
    std::u16string_view Name() const { return FName; }
    bool IsText() const { return FIsText; }
    std::u16string_view TagSource() const { return FTagSource; }
    // An element that stayed open and whose content starts with text reads as that text;
    // everything else reads as its own tag source.
    std::u16string_view Text() const { return GetText(); }
    int AttributeCount() const { return static_cast<int>(FAttributes.size()); }
    TclHtmlParser* Parser() const { return FParser; }
    TclHtmlTag* NextTag() const { return FNextTag; }
    bool IsClosingTag() const { return FIsClosingTag; }
    std::int32_t InnerTextPos() const { return FInnerTextPos; }
    TclHtmlAttribute* Attributes(int Index) const { return GetAttribute(Index); }

    TclHtmlAttribute* AttributeByName(std::u16string_view AName) const;
    // A missing attribute and an empty value read alike.
    std::u16string_view AttributeValue(std::u16string_view AName) const;
    TclHtmlAttribute* GetAttribute(int Index) const;

protected:
    enum TKind : std::uint8_t { tkTag, tkForm, tkLink, tkFrame, tkImage, tkTable, tkRow, tkCell, tkMeta };

    TclHtmlTag(TKind AKind, std::u16string_view AName, std::u16string_view ATagSource,
               TclHtmlTag* AOwner, TclHtmlParser* AParser);

    void AddAttribute(TclHtmlAttribute* Attribute) {
        if (FAttributes.empty())
            FAttributes.reserve(4);
        FAttributes.push_back(Attribute);
        Attribute->FOwner = this;
    }
    void ClearAttributes();
    void CompleteParsing(std::u16string_view AAttrText, std::int32_t APos);
    std::u16string_view GetText() const;

    virtual void AddToCollections();
    virtual void TagParsed();
    virtual bool IsCellContent();

private:
    friend class TclHtmlParser;
    template <class T> friend class TclHtmlTypedTagList;

    std::pmr::vector<TclHtmlAttribute*> FAttributes;
    std::u16string_view FName;
    TclHtmlTag* FOwner;
    bool FIsText = false;
    TclHtmlParser* FParser;
    std::u16string_view FTagSource;
    TclHtmlTag* FNextTag = nullptr;
    bool FIsClosingTag = false;
    std::int32_t FInnerTextPos = 0;
    TKind FKind;
};

// A list whose entries are all of one element class.
template <class T>
class TclHtmlTypedTagList : public TclHtmlTagList {
public:
    using TclHtmlTagList::TclHtmlTagList;

    class TIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T**;
        using reference = T*;

        TIterator() = default;
        explicit TIterator(TList::const_iterator AIt) : FIt(AIt) {}
        T* operator*() const { return Checked(*FIt); }
        TIterator& operator++() {
            ++FIt;
            return *this;
        }
        TIterator operator++(int) { return TIterator(FIt++); }
        bool operator==(const TIterator& other) const { return FIt == other.FIt; }

    private:
        TList::const_iterator FIt;
    };

    T* GetItem(int Index) const { return Checked(TclHtmlTagList::GetItem(Index)); }
    TIterator begin() const { return TIterator(FList.begin()); }
    TIterator end() const { return TIterator(FList.end()); }
    T* Items(int Index) const { return GetItem(Index); }
    T* operator[](int Index) const { return GetItem(Index); }
    T* First() const { return static_cast<T*>(TclHtmlTagList::First()); }
    T* Last() const { return static_cast<T*>(TclHtmlTagList::Last()); }

    void Add(T* ATag) { TclHtmlTagList::Add(ATag); }

protected:
    static T* Checked(TclHtmlTag* ATag) {
        if (ATag->FKind != T::Kind)
            throw EInvalidCast("Invalid class typecast");
        return static_cast<T*>(ATag);
    }
    // The tag as this list's class, or none when it is of another class.
    static T* Cast(TclHtmlTag* ATag) {
        return ATag != nullptr && ATag->FKind == T::Kind ? static_cast<T*>(ATag) : nullptr;
    }
};

class TclHtmlLinkList : public TclHtmlTypedTagList<TclHtmlLink> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlImageList : public TclHtmlTypedTagList<TclHtmlImage> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlFrameList : public TclHtmlTypedTagList<TclHtmlFrame> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlMetaTagList : public TclHtmlTypedTagList<TclHtmlMetaTag> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlTableList : public TclHtmlTypedTagList<TclHtmlTable> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlTableRowList : public TclHtmlTypedTagList<TclHtmlTableRow> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlTableCellList : public TclHtmlTypedTagList<TclHtmlTableCell> {
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
};
class TclHtmlFormList : public TclHtmlTypedTagList<TclHtmlForm> {
public:
    using TclHtmlTypedTagList::TclHtmlTypedTagList;
    // The first form from StartFrom on (inclusive) whose "name" equals AName.
    TclHtmlForm* FormByName(std::u16string_view AName, const TclHtmlTag* StartFrom) const;
};

// Element classes: the factory makes them for their names; their getters read an
// attribute on every call. Integer getters give 0 for a value that is not an integer.
class TclHtmlForm : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkForm;
    TclHtmlForm(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                TclHtmlParser* AParser);

    const TclHtmlTagList& Controls() const { return FControls; }
    std::u16string_view FormName() const { return AttributeValue(u"name"); }
    std::u16string_view Action() const { return AttributeValue(u"action"); }
    std::u16string_view EncType() const { return AttributeValue(u"enctype"); }
    std::u16string_view Method() const { return AttributeValue(u"method"); }

protected:
    void AddToCollections() override;
    void TagParsed() override;

private:
    friend class TclHtmlParser;
    TclHtmlTagList FControls;
};

class TclHtmlLink : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkLink;
    TclHtmlLink(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                TclHtmlParser* AParser);

    std::u16string_view Href() const { return AttributeValue(u"href"); }
    std::u16string_view Target() const { return AttributeValue(u"target"); }
    const TclHtmlTagList& Tags() const { return FTags; }
    // The text tags among Tags joined, trimmed of blanks and control characters.
    std::u16string LinkText() const;

protected:
    void AddToCollections() override;
    void TagParsed() override;

private:
    friend class TclHtmlParser;
    TclHtmlTagList FTags;
};

class TclHtmlFrame : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkFrame;
    TclHtmlFrame(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                 TclHtmlParser* AParser);

    std::u16string_view Src() const { return AttributeValue(u"src"); }

protected:
    void AddToCollections() override;
    void TagParsed() override;
};

class TclHtmlImage : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkImage;
    TclHtmlImage(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                 TclHtmlParser* AParser);

    std::u16string_view Src() const { return AttributeValue(u"src"); }
    std::u16string_view Alt() const { return AttributeValue(u"alt"); }
    std::int32_t Height() const;
    std::int32_t Width() const;

protected:
    void AddToCollections() override;
    void TagParsed() override;
};

class TclHtmlTable : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkTable;
    TclHtmlTable(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                 TclHtmlParser* AParser);

    const TclHtmlTableRowList& Rows() const { return FRows; }
    std::int32_t Border() const;
    std::int32_t CellSpacing() const;
    std::int32_t CellPadding() const;
    std::int32_t Width() const;
    std::int32_t Height() const;

protected:
    void AddToCollections() override;
    void TagParsed() override;

private:
    friend class TclHtmlParser;
    friend class TclHtmlTableRow;
    TclHtmlTableRowList FRows;
};

class TclHtmlTableRow : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkRow;
    TclHtmlTableRow(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                    TclHtmlParser* AParser);

    const TclHtmlTableCellList& Cells() const { return FCells; }
    std::int32_t ColSpan() const;
    std::int32_t RowSpan() const;
    std::int32_t Width() const;
    std::int32_t Height() const;

protected:
    void AddToCollections() override;
    void TagParsed() override;
    bool IsCellContent() override { return false; }

private:
    friend class TclHtmlParser;
    friend class TclHtmlTableCell;
    TclHtmlTableCellList FCells;
};

class TclHtmlTableCell : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkCell;
    TclHtmlTableCell(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                     TclHtmlParser* AParser);

    const TclHtmlTagList& Tags() const { return FTags; }
    std::int32_t ColSpan() const;
    std::int32_t RowSpan() const;
    std::int32_t Width() const;
    std::int32_t Height() const;

protected:
    void AddToCollections() override;
    void TagParsed() override;
    bool IsCellContent() override { return false; }

private:
    friend class TclHtmlParser;
    TclHtmlTagList FTags;
};

class TclHtmlMetaTag : public TclHtmlTag {
public:
    static constexpr TKind Kind = tkMeta;
    TclHtmlMetaTag(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner,
                   TclHtmlParser* AParser);

    std::u16string_view MetaName() const { return AttributeValue(u"name"); }
    std::u16string_view Content() const { return AttributeValue(u"content"); }
    std::u16string_view HttpEquiv() const { return AttributeValue(u"http-equiv"); }

protected:
    void AddToCollections() override;
    void TagParsed() override;
};

// A stack of tag references; it owns nothing.
class TclHtmlTagStack {
public:
    TclHtmlTag* Push(TclHtmlTag* AItem) {
        FList.push_back(AItem);
        return AItem;
    }
    // None, and no change, on an empty stack.
    TclHtmlTag* Pop();
    TclHtmlTag* Top() const { return FList.empty() ? nullptr : FList.back(); }
    bool IsEmpty() const { return FList.empty(); }
    void Clear() { FList.clear(); }

private:
    std::vector<TclHtmlTag*> FList;
};

// Recognises multi-character markers (the comment brackets) one character at a time.
class TclTagLexemChecker {
public:
    void AddLexem(std::u16string_view ALexem, std::u16string_view AEndLexem);
    TclCheckLexemResult CheckLexems(char16_t AKey) {
        if (FPairs.size() == 1) {
            // The usual single pair (the comment brackets), without the loops.
            TPair& pair = FPairs[0];
            const bool enters = Advance(pair.Counter, pair.Lexem, AKey);
            const bool leaves = Advance(pair.EndCounter, pair.EndLexem, AKey);
            FCheckedLexem = enters || leaves ? 0 : -1;
            return leaves ? clLeaveTag : enters ? clEnterTag : clNone;
        }
        return CheckPairs(AKey);
    }
    // Every counter back to 1, which is where any key outside all markers leaves them.
    void Reset() {
        for (TPair& pair : FPairs)
            pair.Counter = pair.EndCounter = 1;
    }

    std::int32_t CheckedLexem() const { return FCheckedLexem; }
    const std::vector<std::u16string>& Lexems() const { return FLexems; }
    const std::vector<std::u16string>& EndLexems() const { return FEndLexems; }

private:
    // A marker pair with its counters, the texts as plain views for the per-key step.
    struct TPair {
        std::u16string_view Lexem;
        std::u16string_view EndLexem;
        std::int32_t Counter = 1;
        std::int32_t EndCounter = 1;
    };

    // A mismatch starts the marker over without trying the key as its first character.
    static bool Advance(std::int32_t& ACounter, std::u16string_view ALexem, char16_t AKey) {
        const auto length = static_cast<std::int32_t>(ALexem.size());
        ACounter = ACounter <= length && AKey == ALexem[ACounter - 1] ? ACounter + 1 : 1;
        return ACounter > length;
    }
    TclCheckLexemResult CheckPairs(char16_t AKey);

    std::vector<std::u16string> FLexems;
    std::vector<std::u16string> FEndLexems;
    std::int32_t FCheckedLexem = -1;
    std::vector<TPair> FPairs;
};

using TclOnParseTag = std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag)>;
using TclOnParseAttribute =
    std::function<void(TclHtmlParser* Sender, TclHtmlTag* ATag, TclHtmlAttribute* Attribute)>;
using TclOnParseForm = std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm)>;
using TclOnParseLink = std::function<void(TclHtmlParser* Sender, TclHtmlLink* ALink)>;
using TclOnParseFrame = std::function<void(TclHtmlParser* Sender, TclHtmlFrame* AFrame)>;
using TclOnParseImage = std::function<void(TclHtmlParser* Sender, TclHtmlImage* AImage)>;
using TclOnParseFormControl =
    std::function<void(TclHtmlParser* Sender, TclHtmlForm* AForm, TclHtmlTag* AControl)>;
using TclOnParseTable = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable)>;
using TclOnParseTableRow =
    std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow)>;
using TclOnParseTableCell = std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable,
                                               TclHtmlTableRow* ARow, TclHtmlTableCell* ACell)>;
using TclOnParseTableCellTag =
    std::function<void(TclHtmlParser* Sender, TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                       TclHtmlTableCell* ACell, TclHtmlTag* ATag)>;
using TclOnParseMetaTag = std::function<void(TclHtmlParser* Sender, TclHtmlMetaTag* ATag)>;

class TclHtmlParser {
public:
    TclHtmlParser();
    TclHtmlParser(const TclHtmlParser&) = delete;
    TclHtmlParser& operator=(const TclHtmlParser&) = delete;
    virtual ~TclHtmlParser();

    // Never fails on its input. Calling Parse or Clear from one of the parser's own event
    // handlers raises an Exception: the tags of the running parse would be pulled away.
    void Parse(const std::u16string& AHtml);
    // The same without a copy: the parser keeps the text as its HTML.
    void Parse(std::u16string&& AHtml);
    // The lines joined into one text, each followed by CR LF.
    void Parse(const std::vector<std::u16string>& AHtml);

    const TclHtmlTagList& Tags() const { return FTags; }
    const TclHtmlFormList& Forms() const { return FForms; }
    const TclHtmlLinkList& Links() const { return FLinks; }
    const TclHtmlImageList& Images() const { return FImages; }
    const TclHtmlTableList& Tables() const { return FTables; }
    const TclHtmlFrameList& Frames() const { return FFrames; }
    const TclHtmlMetaTagList& MetaTags() const { return FMetaTags; }
    const std::u16string& Title() const { return FTitle; }
    const std::u16string& Author() const { return FAuthor; }
    const std::u16string& Description() const { return FDescription; }
    const std::u16string& Keywords() const { return FKeywords; }
    const std::u16string& HTML() const { return FHTML; }

    // Both take effect at the next Parse.
    TclHtmlParseMethod ParseMethod() const { return FParseMethod; }
    void SetParseMethod(TclHtmlParseMethod Value) { FParseMethod = Value; }
    bool IncludeClosingTags() const { return FIncludeClosingTags; }
    void SetIncludeClosingTags(bool Value) { FIncludeClosingTags = Value; }

    TclOnParseForm OnParseForm;
    TclOnParseLink OnParseLink;
    TclOnParseFrame OnParseFrame;
    TclOnParseImage OnParseImage;
    TclOnParseFormControl OnParseFormControl;
    TclOnParseTable OnParseTable;
    TclOnParseTableRow OnParseTableRow;
    TclOnParseTableCell OnParseTableCell;
    TclOnParseTableCellTag OnParseTableCellTag;
    TclOnParseTag OnParseTag;
    TclOnParseAttribute OnParseAttribute;
    TclOnParseMetaTag OnParseMetaTag;

protected:
    virtual void DoParseTag(TclHtmlTag* ATag);
    virtual void DoParseAttribute(TclHtmlTag* ATag, TclHtmlAttribute* Attribute);
    virtual void DoParseForm(TclHtmlForm* AForm);
    virtual void DoParseLink(TclHtmlLink* ALink);
    virtual void DoParseFrame(TclHtmlFrame* AFrame);
    virtual void DoParseImage(TclHtmlImage* AImage);
    virtual void DoParseFormControl(TclHtmlForm* AForm, TclHtmlTag* AControl);
    virtual void DoParseTable(TclHtmlTable* ATable);
    virtual void DoParseTableRow(TclHtmlTable* ATable, TclHtmlTableRow* ARow);
    virtual void DoParseTableCell(TclHtmlTable* ATable, TclHtmlTableRow* ARow, TclHtmlTableCell* ACell);
    virtual void DoParseTableCellTag(TclHtmlTable* ATable, TclHtmlTableRow* ARow,
                                     TclHtmlTableCell* ACell, TclHtmlTag* ATag);
    virtual void DoParseMetaTag(TclHtmlMetaTag* ATag);

    // Texts handed to these may be any views: what does not lie in HTML() is copied into
    // the arena, to live as long as the tags.
    virtual TclHtmlTag* CreateTextTag(std::u16string_view AText, TclHtmlTag* AOwner, std::int32_t APos);
    virtual TclHtmlTag* ParseTagSource(std::u16string_view ATagText, TclHtmlTag* AOwner,
                                       std::int32_t AEndPos, std::int32_t AStartPos);
    virtual TclHtmlTag* CreateTag(std::u16string_view AName, std::u16string_view AText,
                                  TclHtmlTag* AOwner, std::int32_t APos);
    virtual void ParseAttributes(TclHtmlTag* ATag, std::u16string_view AAttrText, std::int32_t APos);
    virtual void InitLexems(TclTagLexemChecker& AChecker);
    virtual void InitNonClosingTags(std::vector<std::u16string>& AList);

public:
    // Empties the results (Tags, the typed lists, the page information); HTML stays.
    // (Declared here to keep the overridable operations in their order.)
    virtual void Clear();

protected:
    // Every character through the full rules one by one, without the run-wise shortcuts:
    // the reference the fuzzer holds the fast scan to.
    bool FCharByChar = false;

    // Tags live in the parser's arena; an override of CreateTag makes them with NewTag.
    template <class T>
    T* NewTag(std::u16string_view AName, std::u16string_view AText, TclHtmlTag* AOwner) {
        void* memory = FArena.Allocate(sizeof(T), alignof(T));
        return ::new (memory) T(StoreText(AName), StoreText(AText), AOwner, this);
    }
    // The text itself when it lies in HTML(), otherwise its copy in the arena.
    [[gnu::always_inline]] std::u16string_view StoreText(std::u16string_view AText) {
        // One unsigned offset: a text before HTML() wraps around to a huge one.
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(AText.data()) - reinterpret_cast<std::uintptr_t>(FHTML.data());
        const std::uintptr_t room = FHTML.size() * sizeof(char16_t);
        if (offset <= room && AText.size() * sizeof(char16_t) <= room - offset)
            return AText;
        return StoreTextApart(AText);
    }

private:
    friend class TclHtmlTag;
    friend class TclHtmlForm;
    friend class TclHtmlLink;
    friend class TclHtmlFrame;
    friend class TclHtmlImage;
    friend class TclHtmlTable;
    friend class TclHtmlTableRow;
    friend class TclHtmlTableCell;
    friend class TclHtmlMetaTag;

    bool TagsWanted() const { return FActiveMethod != pmTextOnly; }
    bool TextWanted() const { return FActiveMethod != pmTagsOnly || FCurrentLink != nullptr; }
    bool IsNonClosingTag(std::u16string_view ATagText) const;
    std::u16string_view RemoveLineBreaks(std::u16string_view AText) {
        // The scan knows the text of the tag it hands over; it is the same range of HTML().
        if (AText.data() == FCleanText.data() && AText.size() == FCleanText.size() && !AText.empty())
            return AText;
        return RemoveLineBreaksApart(AText);
    }
    std::u16string_view RemoveLineBreaksApart(std::u16string_view AText);
    void AppendTag(TclHtmlTag* ATag);
    bool AddToCurrentCell(TclHtmlTag* ATag);
    TclHtmlAttribute* CreateAttribute(TclHtmlTag* ATag, std::u16string_view AName,
                                      std::u16string_view AValue, std::int32_t APos);
    void ExtractPageInfo();
    void AddFormControl(TclHtmlTag* AControl, TclHtmlTag* AStart);

    std::u16string_view StoreTextApart(std::u16string_view AText);
    void NoteCleanText(std::u16string_view AText, bool AMayHoldBreaks);
    TclHtmlTable* TopTable() const;
    TclHtmlTableCell* CurrentCell() const;
    void CheckParseStart(std::size_t ASize) const;
    // The parse of HTML() once it holds the new text.
    void ParseHtml();
    void Scan();

    // Declared first so that it outlives every list and tag that lives in it.
    TclHtmlArena FArena;
    TclHtmlTagList FTags;
    TclHtmlFormList FForms;
    TclHtmlLinkList FLinks;
    TclHtmlImageList FImages;
    TclHtmlFrameList FFrames;
    TclHtmlTableList FTables;
    TclHtmlMetaTagList FMetaTags;
    std::u16string FKeywords;
    std::u16string FDescription;
    std::u16string FAuthor;
    std::u16string FTitle;
    TclHtmlParseMethod FParseMethod = pmTagsOnly;
    bool FIncludeClosingTags = false;
    TclHtmlTagStack* FTableStack = nullptr;
    TclHtmlLink* FCurrentLink = nullptr;
    std::vector<std::u16string> FNonClosingTags;
    bool FNonClosingTagsReady = false;
    // First characters of the entries by length (the last slot for every longer one),
    // for a quick "no".
    std::array<std::bitset<128>, 16> FNonClosingStarts;
    std::u16string FHTML;

    // The settings of the running parse, taken when it starts.
    TclHtmlParseMethod FActiveMethod = pmTagsOnly;
    bool FActiveClosingTags = false;
    bool FParsing = false;
    // Kept between parses so that a parse allocates nothing for them.
    TclHtmlTagStack FTableStackStorage;
    TclHtmlTagStack FOpenElements;
    std::u16string FValueBuffer;
    std::u16string_view FCleanText;  // a tag text of the running scan without CR, LF and TAB
};
