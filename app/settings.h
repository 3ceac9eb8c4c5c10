#pragma once
// What the window remembers between runs: the folder of each file dialog, the entry that takes
// transparent pixels, the window's size and position, the highlight of selected entries, the
// working palette with its marks, and the recently loaded sources. Kept with QSettings in an INI file of the user's
// scope, organization and application "Vendrix".
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "dithering.h"
#include "palette.h"
#include "tileoptions.h"

namespace vendrix_win {

class settings {
public:
    // How many sources File > Open Recent lists.
    static constexpr int MAX_RECENT_SOURCES = 8;

    settings();

    // The folder a file dialog last took a file from; empty when none is known. p_dialog names the
    // dialog ("loadSource", "saveFinal", "loadPalette", "savePalette").
    QString folder(const QString& p_dialog) const;
    void setFolder(const QString& p_dialog, const QString& p_folder);

    // The palette entry that transparent source pixels become, or -1 for none.
    int transparentEntry() const;
    void setTransparentEntry(int p_entry);

    // Whether Reduce Colors refines the new colors (Options > Refine Colors); off by default.
    bool refineColors() const;
    void setRefineColors(bool p_refine);

    // Whether Reduce Colors refines and matches colors in Oklab, as people see them (Options >
    // Perceptual Colors); off (RGB) by default.
    bool perceptualColors() const;
    void setPerceptualColors(bool p_perceptual);

    // How Reduce Colors dithers (Options > Dithering and Dithering Strength); none, level 100 and
    // an 8 x 8 pattern by default, and the defaults for anything stored that is not valid.
    vendrix::dither_options dithering() const;
    void setDithering(const vendrix::dither_options& p_dithering);

    // Tile sub-palettes for Reduce Colors (Options > Tile Palettes): the tile fields of the
    // options, off (i_tilePalettes 0) by default and for anything stored that is not valid.
    vendrix::hardware_options tilePalettes() const;
    void setTilePalettes(const vendrix::hardware_options& p_options);

    // Whether the final view dims the pixels of unselected entries (Options > Highlight Selected
    // Entries); off by default.
    bool highlightSelected() const;
    void setHighlightSelected(bool p_highlight);

    // The working palette's colors and marks as the window left them. False, leaving p_palette as
    // it is, when none is stored or what is stored is not a whole palette.
    bool workingPalette(vendrix::palette& p_palette) const;
    void setWorkingPalette(const vendrix::palette& p_palette);

    // The main window's geometry as QWidget::saveGeometry wrote it; empty when none is known.
    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& p_geometry);

    // The last sources loaded, the most recent first, at most MAX_RECENT_SOURCES.
    QStringList recentSources() const;
    void setRecentSources(const QStringList& p_sources);

    // p_sources with p_source put first, an earlier mention of it dropped, cut to
    // MAX_RECENT_SOURCES.
    static QStringList with_recent_source(const QStringList& p_sources, const QString& p_source);

private:
    QSettings i_store;
};

}  // namespace vendrix_win
