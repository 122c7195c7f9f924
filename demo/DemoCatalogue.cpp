/*
 * Builds the demo site's resource list so that it comes out the same at every start. Each id seeds
 * its own splitmix64 generator, which draws a title and file kind, then an extension, byte size,
 * size text, hash, date and link flag, in a fixed order. The catalogue keeps the resources in id
 * order, beside an ASCII-lowercased copy of each file name, so Find indexes by id and Search scans
 * the folded names. An item depends only on its id, not on the catalogue's count. Changing the
 * order of draws in the constructor or the helpers reshapes every item.
 */
#include "DemoCatalogue.h"

#include "DemoText.h"

#include <array>
#include <cstdio>

namespace {

// splitmix64: small, fast and the same everywhere, so the catalogue never changes.
class TDemoRandom {
public:
    // The state starts at the seed and each Next adds the fixed increment before mixing, so two
    // generators with the same seed give the same sequence.
    explicit TDemoRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Maps a draw onto 0..n-1 by remainder, so n must be positive.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // Both ends are inclusive: Between(1, 40) takes the remainder by 40 and adds 1, giving 1 to
    // 40.
    std::int64_t Between(std::int64_t low, std::int64_t high)
    {
        return low + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // Each Pick consumes exactly one Next, through Below(N).
    template <typename T, std::size_t N> const T& Pick(const std::array<T, N>& items)
    {
        return items[static_cast<std::size_t>(Below(static_cast<int>(N)))];
    }

private:
    std::uint64_t FState;
};

using Words = std::array<const char*, 12>;

// Pick draws from these lists, so adding, removing or reordering an entry changes which word each
// draw lands on and reshapes the titles.
const Words ChineseNames = {"风云再起", "江湖夜雨", "大漠孤烟", "城南往事", "海上明月", "夜行列车",
                            "青石巷", "龙门飞渡", "星河彼岸", "白鹭洲", "长安十二时", "北方的河"};
const std::array<const char*, 8> Genres = {"动作", "爱情", "喜剧", "科幻", "悬疑", "战争", "动画", "纪录"};
const std::array<const char*, 6> ChineseQualities = {"高清国语中字", "BD中英双字", "DVD国粤双语",
                                                    "TC抢先版", "1280高清", "蓝光原盘"};
const Words EnglishFirst = {"Silent", "Broken", "Golden", "Midnight", "Hidden", "Last",
                            "Iron", "Crimson", "Frozen", "Distant", "Wild", "Electric"};
const Words EnglishSecond = {"River", "Harbor", "Kingdom", "Signal", "Garden", "Horizon",
                             "Empire", "Letters", "Voyage", "Machine", "Summer", "Tide"};
const std::array<const char*, 4> EnglishQualities = {"720p.BluRay.x264", "1080p.BluRay.x264",
                                                    "DVDRip.XviD", "HDTV.x264"};
const std::array<const char*, 8> Artists = {"林晓雨", "陈默", "苏小北", "夏天乐队",
                                           "王一帆", "白夜合唱团", "李青", "赵远方"};
const Words Songs = {"夜空中的歌", "远方", "南方小镇", "旧时光", "雨后的街", "你好再见",
                     "晚风", "无人知晓", "海边来信", "流浪记", "星光", "回声"};
const std::array<const char*, 6> Bands = {"The Paper Boats", "Northern Lights", "Velvet Echo",
                                         "Quiet Engines", "Blue Harbour", "Static Hearts"};
const std::array<const char*, 6> Software = {"PhotoLab", "StarOffice", "CodeWriter",
                                            "速读王", "光影魔盒", "网络加速器"};
const std::array<const char*, 8> Topics = {"Python编程", "C++ Primer", "摄影构图", "英语口语",
                                          "考研数学", "吉他入门", "Linux系统管理", "日语五十音"};

// The extension lists are chosen by kind; TKind::Plain takes none, so its file name is the bare
// title.
const std::array<const char*, 9> VideoExtensions = {"avi", "rmvb", "mkv", "mp4", "wmv", "rm", "mpg", "ts", "mov"};
const std::array<const char*, 6> AudioExtensions = {"mp3", "flac", "ape", "wma", "m4a", "ogg"};
const std::array<const char*, 8> OtherExtensions = {"rar", "zip", "pdf", "iso", "exe", "txt", "chm", "7z"};

// The kind chooses the extension list and the size range in the constructor.
enum class TKind { Video, Audio, Other, Plain };

// Formats one double into a 64-byte buffer; callers pass single-value formats such as "%.2f".
std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Changes only ASCII letters, leaving the UTF-8 bytes of Chinese titles untouched.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The name without extension, and the kind of file it is.
std::pair<std::string, TKind> MakeTitle(TDemoRandom& random)
{
    // The year is drawn before the branch, so it consumes a draw even for titles that never show
    // it.
    const std::string year = std::to_string(random.Between(1998, 2013));
    // Cases 0 to 3 are video: a Chinese film (two chances in nine), an English release and a
    // Chinese episode. Cases 4 to 6 are audio, case 7 is a program or tutorial of kind Other, and
    // the default is a collection or poster set.
    switch (random.Below(9)) {
    case 0:
    case 1:
        return {year + "年" + random.Pick(Genres) + "电影《" + random.Pick(ChineseNames) + "》"
                    + random.Pick(ChineseQualities),
                TKind::Video};
    case 2:
        return {std::string(random.Pick(EnglishFirst)) + "." + random.Pick(EnglishSecond) + "." + year + "."
                    + random.Pick(EnglishQualities),
                TKind::Video};
    case 3:
        return {std::string(random.Pick(ChineseNames)) + "第" + std::to_string(random.Between(1, 40)) + "集["
                    + random.Pick(ChineseQualities) + "]",
                TKind::Video};
    case 4:
        return {std::string(random.Pick(Artists)) + " - " + random.Pick(Songs), TKind::Audio};
    case 5:
        return {std::string(random.Pick(Artists)) + " - 电影原声《" + random.Pick(ChineseNames) + "》",
                TKind::Audio};
    case 6:
        return {std::string(random.Pick(Bands)) + " - " + random.Pick(EnglishFirst) + " "
                    + random.Pick(EnglishSecond) + " (" + year + ") [" + (random.Below(2) ? "FLAC" : "320kbps")
                    + "]",
                TKind::Audio};
    case 7:
        if (random.Below(2))
            return {std::string(random.Pick(Software)) + " v" + std::to_string(random.Between(1, 9)) + "."
                        + std::to_string(random.Between(0, 20)) + " 绿色版",
                    TKind::Other};
        return {std::string(random.Pick(Topics)) + "入门教程", TKind::Other};
    default:
        // One time in three this gives a Plain collection; otherwise it gives a poster set, Plain
        // or Other at even odds.
        if (random.Below(3) == 0) return {std::string(random.Pick(Topics)) + "资料合集", TKind::Plain};
        return {year + "年" + random.Pick(Genres) + "电影海报图集", random.Below(2) ? TKind::Plain : TKind::Other};
    }
}

// Sizes in the forms the list pages use, mostly ones the client reads as a size,
// sometimes the malformed ones real pages carry too.
std::string MakeSizeText(TDemoRandom& random, std::int64_t bytes)
{
    // The steps are 1024: 5 GiB in bytes gives kb 5242880 and mb 5120.
    const double kb = static_cast<double>(bytes) / 1024.0;
    const double mb = kb / 1024.0;
    // Four cases in twenty give an unusual or malformed form; the rest fall through to the forms
    // chosen by size below.
    switch (random.Below(20)) {
    case 0: return std::to_string(static_cast<std::int64_t>(mb)) + "MB";   // no blank before the unit
    case 1: return "未知";
    case 2: return Format("%.1f", mb) + "\u3000MB";                      // ideographic blank
    case 3: return "约 " + std::to_string(static_cast<std::int64_t>(mb)) + " MB";
    default: break;
    }
    // From 1000 MB, a third are written in GB with two decimals, the rest in MB with thousands
    // separators, truncated rather than rounded. Example: mb 1234.567 gives hundredths 123456. The
    // whole part 1234 goes to DemoFormatThousands, and ".56" follows it: Format gives "0.56" and
    // substr(1) cuts the leading zero.
    if (mb >= 1000.0) {
        if (random.Below(3) == 0) return Format("%.2f", mb / 1024.0) + " GB";
        const std::int64_t hundredths = static_cast<std::int64_t>(mb * 100.0);
        if (random.Below(8) == 0) return DemoFormatThousands(hundredths / 100) + " MB";  // comma without decimals
        return DemoFormatThousands(hundredths / 100) + Format("%.2f", static_cast<double>(hundredths % 100) / 100.0).substr(1) + " MB";
    }
    // Between 1 and 1000 MB, a third show whole MB (truncated) and the rest two decimals. Below 1
    // MB the size is in KB, with one decimal or truncated.
    if (mb >= 1.0) return random.Below(3) == 0 ? std::to_string(static_cast<std::int64_t>(mb)) + " MB" : Format("%.2f", mb) + " MB";
    return random.Below(2) ? Format("%.1f", kb) + " KB" : std::to_string(static_cast<std::int64_t>(kb)) + " KB";
}

// Two 64-bit draws, each printed as 16 zero-padded upper-case hex digits, fill the 32 characters
// and the terminator.
std::string HexHash(TDemoRandom& random)
{
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%016llX%016llX", static_cast<unsigned long long>(random.Next()),
                  static_cast<unsigned long long>(random.Next()));
    return buffer;
}

} // namespace

// The fields are joined as they stand, with the byte count in decimal.
std::string TDemoResource::Ed2kLink() const
{
    return "ed2k://|file|" + FileName + "|" + std::to_string(SizeBytes) + "|" + Hash + "|/";
}

// A count of zero or less gives an empty catalogue. The reserve is clamped so that a negative
// count is never converted to a huge size.
TDemoCatalogue::TDemoCatalogue(int count)
{
    FItems.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int id = 1; id <= count; ++id) {
        // The seed is the id times a fixed multiplier, so item n is the same whatever the count.
        TDemoRandom random(0x7A110F3Eull * static_cast<std::uint64_t>(id));
        TDemoResource item;
        item.Id = id;
        auto [title, kind] = MakeTitle(random);
        std::string extension;
        switch (kind) {
        case TKind::Video:
            extension = random.Pick(VideoExtensions);
            // The shifts turn MiB counts (<<20) and KiB counts (<<10) into bytes, so video runs
            // from 200 MiB to 4600 MiB.
            item.SizeBytes = random.Between(200ll << 20, 4600ll << 20);
            break;
        case TKind::Audio:
            extension = random.Pick(AudioExtensions);
            item.SizeBytes = random.Between(3ll << 20, 600ll << 20);
            break;
        case TKind::Other:
            extension = random.Pick(OtherExtensions);
            item.SizeBytes = random.Between(100ll << 10, 4000ll << 20);
            break;
        case TKind::Plain:
            item.SizeBytes = random.Between(500ll << 10, 2000ll << 20);
            break;
        }
        // One extension in twelve is upper-cased. Because of the short circuit, Plain items skip
        // this draw entirely.
        if (!extension.empty() && random.Below(12) == 0) extension = Upper(extension);
        item.FileName = extension.empty() ? title : title + "." + extension;
        item.SizeText = MakeSizeText(random, item.SizeBytes);
        item.Hash = HexHash(random);
        // The 16-byte buffer holds "YYYY-MM-DD" and its terminator. Days stop at 28, so every
        // month's date is valid.
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2008 + random.Below(6), 1 + random.Below(12),
                      1 + random.Below(28));
        item.AddedDate = date;
        // About one item in forty is unlinked.
        item.Linked = random.Below(40) != 0;
        // FFoldedNames stays index-aligned with FItems, which Search relies on.
        FFoldedNames.push_back(DemoAsciiLower(item.FileName));
        FItems.push_back(std::move(item));
    }
}

const TDemoResource* TDemoCatalogue::Find(int id) const
{
    // Ids are 1-based and dense, so id n sits at index n-1; id 0 or an id past the end gives
    // nullptr.
    if (id < 1 || id > static_cast<int>(FItems.size())) return nullptr;
    return &FItems[static_cast<std::size_t>(id - 1)];
}

std::vector<const TDemoResource*> TDemoCatalogue::Search(std::string_view keyword) const
{
    // The keyword is folded the same way as the names. An empty keyword is found at position 0 of
    // every name, so it returns all items.
    const std::string folded = DemoAsciiLower(keyword);
    std::vector<const TDemoResource*> found;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FFoldedNames[i].find(folded) != std::string::npos) found.push_back(&FItems[i]);
    return found;
}
