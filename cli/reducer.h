#pragma once
// One run of vendrix-reduce: load the source, reduce it under the marks, save the result.
#include <ostream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "consolemonitor.h"
#include "options.h"
#include "palette.h"
#include "reductionerror.h"
#include "reductionrequest.h"
#include "replacing_file.h"

namespace vendrix_cli {

enum exit_code { exit_success = 0, exit_failure = 1, exit_usage = 2, exit_cancelled = 130 };

inline const char* const PROGRAM = "vendrix-reduce: ";

// Prints an error record after the program's name and p_context, with its debug text when verbose.
template <typename Error>
void report(std::ostream& p_err, const std::string& p_context, const Error& p_error, bool p_verbose)
{
    p_err << PROGRAM << p_context << p_error.i_simpleMessage << "\n";
    if (p_verbose)
        p_err << "\nDebug:\n" << p_error.i_debugMessage;
}

// The request for p_sources under the options' marks, refinement and transparent entry (the
// --palette file is loaded separately, after the sources, with load_palette).
vendrix::reductionrequest new_request(const reduce_options& p_options, const std::vector<std::string>& p_sources);
// Tells of every source whose transparent pixels the request reduces as if opaque.
void note_unkept_transparency(std::ostream& p_err, const vendrix::reductionrequest& p_request);
// With --tile-palettes, every source must be a whole number of tiles: false, after saying which
// is not on p_err as a usage error, when one is not.
bool sources_fit_tiles(std::ostream& p_err, const reduce_options& p_options,
                       const vendrix::reductionrequest& p_request);
// Reports a request's error after the name of the file it is about.
void report_request_error(std::ostream& p_err, const vendrix::reductionrequest::error& p_error, bool p_verbose);

// Adds the --save-palette file (if any) to p_outputs and renames every file of the set into
// place; false, after saying why on p_err, when anything failed (nothing is then replaced).
bool save_palette_and_commit(const reduce_options& p_options, const vendrix::palette& p_palette,
                             vendrix::replacing_files& p_outputs, std::ostream& p_err);

// The --stats lines of one comparison, each after p_indent.
void print_stats(std::ostream& p_out, const vendrix::reductionerror& p_error, const std::string& p_indent = "");

// Runs the reduction of p_options.i_source into p_options.i_output and returns the exit status.
// Errors go to p_err (with their debug text when verbose). With --save-palette the final palette
// is saved too: both files are written and synced under temporary names and renamed over their
// targets only once both were, so a cancelled run, or one that fails before the renames, leaves
// both targets as they were. An OUTPUT that names no format is
// a usage error (parse_arguments refuses it already). With --stats, the comparison of the result
// with the source goes to p_out once both files are in place.
int run_reduce(const reduce_options& p_options, consolemonitor& p_monitor, std::ostream& p_out, std::ostream& p_err);

}  // namespace vendrix_cli
