// Keeps the kernel's text console from drawing over the boot picture: the
// virtual terminal shown on display 0's framebuffer is switched to graphics
// mode (the kernel then draws no text on it) until the end of boot gives it
// back, or, for an appliance, the framebuffer console is unbound from the
// panel for good. What was taken is recorded in the helper's state folder.
#pragma once

#include <string>

enum class HoldOutcome { Held, NotTheConsole, BootOver, Failed };

// Switches the foreground virtual terminal to graphics mode when the
// framebuffer console shows it on display 0 (display 0 as the tool picks
// it: the first entry of VANTREL_DISPLAYS, or of the default scan), and
// records it. Nothing is touched for another display or after EndBoot.
// `detail` says what was done, or why not.
HoldOutcome HoldConsole(std::string& detail);

enum class ConsoleOutcome { Done, NothingHeld, Failed };

// Gives back what HoldConsole and KeepConsoleOff took: the terminal to
// text mode, the framebuffer console bound again.
ConsoleOutcome GiveConsoleBack(std::string& detail);

// Leaves the held terminal, when it is `terminal`, in graphics mode for the
// getty that starts on it next: the getty's own terminal reset switches it
// to text mode, so that the picture stays until the login prompt replaces
// it. Forgets the hold, so that the end of boot gives nothing back.
ConsoleOutcome LeaveToGetty(int terminal, std::string& detail);

// Unbinds the framebuffer console from the held terminal's panel, so that
// nothing (a getty resetting the terminal included) draws text there again.
ConsoleOutcome KeepConsoleOff(std::string& detail);

// Records that boot has ended: from then on HoldConsole holds nothing, so a
// display that appears later gets the picture with the console left alone.
bool EndBoot(std::string& detail);
