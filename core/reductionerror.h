#pragma once
// Measures how far a reduced image lies from its source: squared error, PSNR, entries in use.
#include <cstdint>

#include "bitmap.h"

namespace vendrix {

struct reductionerror {
    std::int64_t i_pixels = 0;        // pixels compared (transparent ones are left out)
    std::int64_t i_squaredError = 0;  // sum over those pixels of the squared RGB distance
    double i_distanceSum = 0.0;       // sum of the RGB distances
    int i_largestSquaredError = 0;    // of one pixel
    int i_entriesUsed = 0;            // palette entries that the compared pixels use

    // Peak signal-to-noise ratio in dB over the three channels; infinite for an exact result.
    double psnr() const;
    // Mean and largest RGB distance of a pixel to its source color.
    double mean_distance() const;
    double largest_distance() const;
};

// Compares every pixel of p_result (8 bits per pixel, the size of p_source) with p_source (8, 16,
// 24 or 32 bits per pixel). When p_result has a transparent entry, source pixels whose alpha is
// below tilesetbitmap::TRANSPARENT_BELOW are left out.
reductionerror measure_reduction(const bitmap& p_source, const bitmap& p_result);

}  // namespace vendrix
