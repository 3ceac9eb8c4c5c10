#pragma once
// A run of vendrix-reduce with -o DIR: every source reduced with one shared palette.
#include <ostream>
#include <string>
#include <vector>

#include "consolemonitor.h"
#include "options.h"

namespace vendrix_cli {

// The format of a source's result: p_options.i_format, else the source's own format by its first
// bytes (BMP, PCX or PNG), else BMP.
vendrix::bitmap::FileType result_format(const reduce_options& p_options, const std::string& p_source);
// The file name of a source's result in DIR: the source's name without its folder and last
// extension, then the extension of its result format.
std::string result_name(const reduce_options& p_options, const std::string& p_source);

// Reduces every source of p_options.i_sources into p_options.i_outputDir and returns the exit
// status. One source is reduced exactly as the two-name form would reduce it into DIR. Two or
// more share one palette (sharedreduction). All or nothing: every result and the --save-palette
// file are written under temporary names and put in place only when all were written; a source
// that cannot be read, a result that cannot be written, a missing DIR (failure) or two sources
// with the same result name (usage error) leave DIR as it was.
int run_shared_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out,
                      std::ostream& p_err);

}  // namespace vendrix_cli
