// What a run writes, made whole or not at all. Each output file is written
// under a temporary name beside its place and put in place only when the
// run ends well, so that a failed, refused or interrupted run leaves what an
// earlier run wrote there as it was. Every file and directory the run makes
// is noted as it is made (with the signals held back, so that none falls
// between the making and the note); an interrupt (SIGINT, SIGTERM, SIGHUP)
// or the file-size limit (SIGXFSZ) removes them all, says so in one line
// and ends the program as the signal asks, and a run that fails removes
// them alike.
#pragma once

#include <string>
#include <vector>

// Installs the handlers; program starts their line. Call it before the run
// makes anything. A signal the program was started ignoring (nohup, a
// background job) stays ignored.
void cli_armRunCleanup(const char *program);

// Notes a file the run may make under a name of its own (a temporary file
// of a library it calls): removed with the rest when it is there.
void cli_noteRunFile(const std::string &path);

// Makes a private directory from a mkdtemp template ("/tmp/x-XXXXXX",
// completed in place) and notes it; false with errno set.
bool cli_makeTemporaryDirectory(std::string *pattern);

// One output: its place, and where the run writes it (a temporary file
// beside it; the place itself for a character device such as /dev/null,
// which is written in place and never replaced).
struct CliOutput {
  std::string path, writing;
  bool inPlace = false;
};

// Why path cannot be an output, or empty: a directory, or a file that is no
// regular file nor character device (a FIFO would hold the run until a
// reader came; a socket or a block device is no file to write an output
// to). Looks at the file without opening it.
std::string cli_outputKindProblem(const std::string &path);

// Makes the output's temporary file (noted) or, for a character device,
// checks that it opens for writing without waiting. False with
// "cannot write <path>: <reason>" or the kind's refusal.
bool cli_prepareOutput(const std::string &path, CliOutput *out, std::string *error);

// Makes directory and its missing parents, each noted and marked as a run's
// (the mark file and a .gitignore that keeps its files out of git). An
// empty directory that is there and not marked is marked too. False with
// "cannot make the output directory <directory>: <reason>".
bool cli_makeOutputDirectory(const std::string &directory, std::string *error);

// The run ended well: with the signals held back, every output is put in
// place and every path in `drop` removed (an earlier run's file the run
// does not write anew); from then on nothing noted is removed. False with
// the first failure, after which nothing is kept (the outputs put in place
// so far stay, the rest are removed).
bool cli_keepOutputs(const std::vector<CliOutput> &outputs, const std::vector<std::string> &drop,
                     std::string *error);

// The run failed or was refused: removes everything noted (files, then the
// directories left empty, the deepest first).
void cli_removeRunOutputs();
