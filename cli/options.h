#pragma once
// The command line of vendrix-reduce.
#include <array>
#include <string>
#include <vector>

#include "palette.h"
#include "ranges.h"

namespace vendrix_cli {

enum class entry_mark { open, fixed, unusable };

struct reduce_options {
    bool i_help = false;
    bool i_version = false;
    bool i_verbose = false;
    bool i_quiet = false;
    std::string i_source;
    std::string i_output;
    // The mark of every palette entry: open unless --fixed or --unusable says otherwise.
    std::array<entry_mark, 256> i_marks;

    reduce_options() { i_marks.fill(entry_mark::open); }
};

// Parses the arguments after the program name. Throws usage_error on any mistake, including an
// entry marked twice (by overlapping ranges or by both --fixed and --unusable).
reduce_options parse_arguments(const std::vector<std::string>& p_arguments);

// Sets the marks on a palette; its colors are left as they are.
void apply_marks(const reduce_options& p_options, vendrix::palette& p_palette);

// True when the output name ends in .pcx, in any letter case.
bool output_is_pcx(const std::string& p_fileName);

std::string usage_text();

}  // namespace vendrix_cli
