// What the window remembers between runs.
#include "settings.h"

#include <optional>

namespace vendrix_win {

namespace {

// FOLDERS is a prefix: the dialog name is appended, so "loadSource" is stored under
// "folders/loadSource".
const char* const FOLDERS = "folders/";
const char* const TRANSPARENT_ENTRY = "reduction/transparentEntry";
const char* const REFINE_COLORS = "reduction/refineColors";
const char* const PERCEPTUAL_COLORS = "reduction/perceptualColors";
const char* const DITHER_METHOD = "reduction/dither";
const char* const DITHER_LEVEL = "reduction/ditherLevel";
const char* const DITHER_MATRIX = "reduction/ditherMatrix";
const char* const TILE_PALETTES = "reduction/tilePalettes";
const char* const TILE_PALETTE_SIZE = "reduction/tilePaletteSize";
const char* const TILE_WIDTH = "reduction/tileWidth";
const char* const TILE_HEIGHT = "reduction/tileHeight";
const char* const WINDOW_GEOMETRY = "window/geometry";
const char* const HIGHLIGHT_SELECTED = "window/highlightSelected";
const char* const RECENT_SOURCES = "recentSources";
const char* const PALETTE = "palette/entries";

}  // namespace

settings::settings()
    : i_store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Vendrix"), QStringLiteral("Vendrix"))
{
}

QString settings::folder(const QString& p_dialog) const
{
    // An unknown dialog name gives an empty string.
    return i_store.value(QLatin1String(FOLDERS) + p_dialog).toString();
}

void settings::setFolder(const QString& p_dialog, const QString& p_folder)
{
    i_store.setValue(QLatin1String(FOLDERS) + p_dialog, p_folder);
}

int settings::transparentEntry() const
{
    // A value that is no entry number (edited by hand, or from another version) means none.
    bool isNumber = false;
    // "abc" fails the number check and 300 is out of range; both give -1.
    const int entry = i_store.value(QLatin1String(TRANSPARENT_ENTRY), -1).toInt(&isNumber);
    return isNumber && entry >= 0 && entry <= 255 ? entry : -1;
}

void settings::setTransparentEntry(int p_entry)
{
    // Out-of-range numbers are stored as -1, so what is written always reads back the same.
    i_store.setValue(QLatin1String(TRANSPARENT_ENTRY), p_entry >= 0 && p_entry <= 255 ? p_entry : -1);
}

bool settings::refineColors() const
{
    return i_store.value(QLatin1String(REFINE_COLORS), false).toBool();
}

void settings::setRefineColors(bool p_refine)
{
    i_store.setValue(QLatin1String(REFINE_COLORS), p_refine);
}

bool settings::perceptualColors() const
{
    return i_store.value(QLatin1String(PERCEPTUAL_COLORS), false).toBool();
}

void settings::setPerceptualColors(bool p_perceptual)
{
    i_store.setValue(QLatin1String(PERCEPTUAL_COLORS), p_perceptual);
}

vendrix::dither_options settings::dithering() const
{
    vendrix::dither_options stored;
    // An unknown or missing method name gives no value and falls back to none.
    const std::optional<vendrix::dither_method> method = vendrix::dither_method_named(
        i_store.value(QLatin1String(DITHER_METHOD), QStringLiteral("none")).toString().toStdString());
    stored.i_method = method.value_or(vendrix::dither_method::none);
    // The level and matrix size default to those of a default-constructed dither_options.
    stored.i_level = i_store.value(QLatin1String(DITHER_LEVEL), stored.i_level).toInt();
    stored.i_matrixSize = i_store.value(QLatin1String(DITHER_MATRIX), stored.i_matrixSize).toInt();
    // Only the level and matrix size are reset when invalid; the method read above is kept.
    if (!vendrix::dither_options_valid(stored)) {
        stored.i_level = vendrix::dither_options().i_level;
        stored.i_matrixSize = vendrix::dither_options().i_matrixSize;
    }
    return stored;
}

void settings::setDithering(const vendrix::dither_options& p_dithering)
{
    i_store.setValue(QLatin1String(DITHER_METHOD),
                     QString::fromLatin1(vendrix::dither_method_name(p_dithering.i_method)));
    i_store.setValue(QLatin1String(DITHER_LEVEL), p_dithering.i_level);
    i_store.setValue(QLatin1String(DITHER_MATRIX), p_dithering.i_matrixSize);
}

vendrix::hardware_options settings::tilePalettes() const
{
    vendrix::hardware_options stored;
    // The count defaults to 0, meaning off, whatever hardware_options itself starts with.
    stored.i_tilePalettes = i_store.value(QLatin1String(TILE_PALETTES), 0).toInt();
    stored.i_paletteSize = i_store.value(QLatin1String(TILE_PALETTE_SIZE), stored.i_paletteSize).toInt();
    stored.i_tileWidth = i_store.value(QLatin1String(TILE_WIDTH), stored.i_tileWidth).toInt();
    stored.i_tileHeight = i_store.value(QLatin1String(TILE_HEIGHT), stored.i_tileHeight).toInt();
    // The product check keeps every sub-palette within 256 entries: 2 sub-palettes of 129 colors
    // give 258 and are rejected.
    const bool valid =
        stored.i_tilePalettes >= 0 && stored.i_tilePalettes <= vendrix::hardware_options::MAX_TILE_PALETTES &&
        stored.i_paletteSize >= 1 && stored.i_tilePalettes * stored.i_paletteSize <= 256 && stored.i_tileWidth >= 1 &&
        stored.i_tileWidth <= 1024 && stored.i_tileHeight >= 1 && stored.i_tileHeight <= 1024;
    // One bad field resets all four, not just that one.
    return valid ? stored : vendrix::hardware_options();
}

void settings::setTilePalettes(const vendrix::hardware_options& p_options)
{
    i_store.setValue(QLatin1String(TILE_PALETTES), p_options.i_tilePalettes);
    i_store.setValue(QLatin1String(TILE_PALETTE_SIZE), p_options.i_paletteSize);
    i_store.setValue(QLatin1String(TILE_WIDTH), p_options.i_tileWidth);
    i_store.setValue(QLatin1String(TILE_HEIGHT), p_options.i_tileHeight);
}

bool settings::highlightSelected() const
{
    return i_store.value(QLatin1String(HIGHLIGHT_SELECTED), false).toBool();
}

void settings::setHighlightSelected(bool p_highlight)
{
    i_store.setValue(QLatin1String(HIGHLIGHT_SELECTED), p_highlight);
}

QByteArray settings::windowGeometry() const
{
    return i_store.value(QLatin1String(WINDOW_GEOMETRY)).toByteArray();
}

void settings::setWindowGeometry(const QByteArray& p_geometry)
{
    i_store.setValue(QLatin1String(WINDOW_GEOMETRY), p_geometry);
}

QStringList settings::recentSources() const
{
    QStringList sources;
    // Empty names and repeats are dropped and at most 8 are kept: ["a", "", "a", "b"] reads back
    // as ["a", "b"].
    for (const QString& source : i_store.value(QLatin1String(RECENT_SOURCES)).toStringList()) {
        if (!source.isEmpty() && !sources.contains(source) && sources.size() < MAX_RECENT_SOURCES)
            sources << source;
    }
    return sources;
}

void settings::setRecentSources(const QStringList& p_sources)
{
    // Only the length is cut here; empties and duplicates are filtered when read back.
    i_store.setValue(QLatin1String(RECENT_SOURCES), p_sources.mid(0, MAX_RECENT_SOURCES));
}

QStringList settings::with_recent_source(const QStringList& p_sources, const QString& p_source)
{
    // With [b, a, c] and a, the result is [a, b, c]. An empty p_source is still put first, and
    // recentSources drops it on reading.
    QStringList sources{p_source};
    for (const QString& source : p_sources) {
        if (source != p_source && sources.size() < MAX_RECENT_SOURCES)
            sources << source;
    }
    return sources;
}

bool settings::workingPalette(vendrix::palette& p_palette) const
{
    // One word per entry, "rrggbbm": the color in hexadecimal and the mark as a (Available),
    // f (Don't Change) or u (Don't Use). Anything else, or another count, is no palette.
    const QStringList words = i_store.value(QLatin1String(PALETTE)).toString().split(QLatin1Char(' '));
    // The wrong number of words fails before anything is parsed, and p_palette is left untouched.
    if (words.size() != vendrix::palette::NUM_ENTRIES)
        return false;
    // The palette is built whole in read before p_palette is touched, so a bad word anywhere
    // leaves the caller's palette unchanged.
    vendrix::palette read;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        const QString& word = words[i];
        bool isHex = false;
        const unsigned rgb = word.left(6).toUInt(&isHex, 16);
        // The length is checked after parsing, so a word longer or shorter than 7 characters fails
        // even if its first six are hex.
        if (word.size() != 7 || !isHex)
            return false;
        // "ff8000f" gives rgb 0xff8000, so red 255, green 128 and blue 0; the casts keep the low 8
        // bits of each shift, and 'f' marks it fixed.
        read.i_colors[i] = vendrix::color(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
        switch (word[6].toLatin1()) {
        case 'a': read.set_open(i); break;
        case 'f': read.set_fixed(i); break;
        case 'u': read.set_unusable(i); break;
        default: return false;
        }
    }
    p_palette = read;  // the colors
    vendrix::copy_marks(read, p_palette);
    return true;
}

void settings::setWorkingPalette(const vendrix::palette& p_palette)
{
    QStringList words;
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        const vendrix::color& c = p_palette.i_colors[i];
        // An entry that is neither open nor fixed is written as 'u'.
        const char mark = p_palette.is_open(i) ? 'a' : p_palette.is_fixed(i) ? 'f' : 'u';
        // The number is padded to six lowercase hex digits with zeros: (255, 128, 0) becomes
        // "ff8000", and the mark makes "ff8000f", the form workingPalette reads back.
        words << QStringLiteral("%1%2")
                     .arg((c.i_red << 16) | (c.i_green << 8) | c.i_blue, 6, 16, QLatin1Char('0'))
                     .arg(QLatin1Char(mark));
    }
    i_store.setValue(QLatin1String(PALETTE), words.join(QLatin1Char(' ')));
}

}  // namespace vendrix_win
