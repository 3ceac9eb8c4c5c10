#pragma once
// A hidden hook for scripts/screenshot: when the environment variable VENDRIX_SCREENSHOT_SCRIPT
// names a command file, the main window runs its commands once the event loop is up. Nothing
// happens without it.
namespace vendrix_win {

class Form1;

// Commands, one per line ("#" starts a comment):
//   load <path>          load a source image through the load dialog
//   reduce               run Reduce Colors and close the progress window when it is done
//   reduce-and-hold <path>  run Reduce Colors, leave the finished progress window open and write
//                        the file <path> (no later command runs)
//   select <first> <last> drag over the palette grid from entry first to entry last
//   mark open|fixed|unusable   click a mark button
//   picker on|off        set the color picker
//   scroll <h> <v>       scroll the source view (the final view follows when synchronised)
//   ready <path>         write the file <path> once everything above has been drawn
void run_screenshot_script(Form1& p_window);

}  // namespace vendrix_win
