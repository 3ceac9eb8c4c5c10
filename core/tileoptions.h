#pragma once
// The options for hardware that draws tiles or has fewer bits per color: sub-palettes per tile,
// color depth and strict (lossless) reduction.
namespace vendrix {

struct hardware_options {
    // Tile sub-palettes: 0 for none, else 1..16 sub-palettes of i_paletteSize entries each;
    // sub-palette k is entries k * i_paletteSize .. k * i_paletteSize + i_paletteSize - 1.
    int i_tilePalettes = 0;
    int i_paletteSize = 16;
    int i_tileWidth = 8;
    int i_tileHeight = 8;
    // Bits per channel of every written color: 5, 4, 3 or 2; 0 for 8 (in any mode).
    int i_bitsPerChannel = 0;
    // No color may change: the reduction fails, naming what does not fit, rather than lose one.
    bool i_strict = false;
    // The log lists the sub-palette of every tile (vendrix-reduce --verbose); a window's log does
    // not, a large tileset having thousands of tiles.
    bool i_listTiles = false;

    static constexpr int MAX_TILE_PALETTES = 16;
    bool tiles() const { return i_tilePalettes > 0; }
};

}  // namespace vendrix
