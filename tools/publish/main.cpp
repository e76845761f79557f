// zarnpublish: writes the resource host tree of a game. See --help.
#include "tools/publish/host_files.h"
#include "tools/publish/publisher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// %DELTA_LEVEL% is a mark that ParseArguments replaces with kDefaultDeltaLevel. It must stay in
// the text: without it find gives npos and replace throws. The text goes out through fputs, not as
// a printf format, so the other '%' signs need no doubling.
const char kUsage[] =
    "usage: zarnpublish --game NAME --source GAME_DIR --out HOST_DIR [options]\n"
    "\n"
    "Writes the tree a resource host serves for one game:\n"
    "  DownloadCfg\\version.cfg                          version, game name, catalog names\n"
    "  DownloadCfg\\SrvResource.txt.NAME.V.txf           server catalog (packed)\n"
    "  DownloadCfg\\EntryResourceCfg.txt.NAME.V.txf      entry list, section Default (packed)\n"
    "  <relative path>.NAME.v.txf                       each file of GAME_DIR, plain or packed\n"
    "  DownloadCfg\\Manifest.NAME.V.txt                  size and SHA-256 of every file above\n"
    "  DownloadCfg\\Manifest.NAME.V.txt.p7s              its signature (with --sign)\n"
    "  <relative path>.NAME.V.H16.txd                   delta to a changed file from an older\n"
    "                                                   content whose SHA-256 begins with H16\n"
    "Serve HOST_DIR as the resource base URL. A file whose content is the same as in the\n"
    "previous publication keeps its version and served bytes; a changed or new file gets V.\n"
    "Every file below GAME_DIR is published: keep HOST_DIR outside it.\n"
    "\n"
    "options:\n"
    "  --version V        new resource version (default: previous + 1, or 1)\n"
    "  --previous DIR     previous publication, same layout (default: HOST_DIR when it\n"
    "                     holds one)\n"
    "  --cfg              use the .cfg catalog names (version.cfg Type=1)\n"
    "  --pack MODE        auto (default: pack when it saves 10%), all, none\n"
    "  --level N          LZMA preset 0..9 (default 6)\n"
    "  --entry FILE       files of the entry list, one relative path a line (default: all)\n"
    "  --layout L         folders (default): DownloadCfg/version.cfg; serve it from a host\n"
    "                     that takes '\\' in a request path as '/' (see README)\n"
    "                     backslash: one file named 'DownloadCfg\\version.cfg', for hosts\n"
    "                     that serve the raw request path (not on Windows)\n"
    "  --sign CERT KEY    sign the manifest with the publisher's certificate and key (PEM)\n"
    "                     by running openssl cms (the command is in the README)\n"
    "  --openssl PATH     the openssl program for --sign (default: openssl on PATH)\n"
    "  --threads N        files compressed at once (default: one per processor); the\n"
    "                     output is the same whatever the number\n"
    "  --delta-depth K    deltas of a changed file from up to K distinct older contents\n"
    "                     of the previous tree, newest first (default 3; 0: none)\n"
    "  --delta-level L    zstd level of the deltas 1..19 (default %DELTA_LEVEL%)\n"
    "  --verbose          one progress line per file (progress goes to stderr)\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 published, 1 refused or failed (reason on stderr), 2 bad command line.\n";

// Moves `i` onto the value, so the caller's loop steps past it. The next argument is taken
// whatever it looks like: '--game --cfg' sets the game name to '--cfg'. When the value is missing,
// `i` and `value` stay as they were.
bool TakeValue(int argc, char** argv, int& i, std::string& value) {
  if (i + 1 >= argc) {
    fprintf(stderr, "zarnpublish: %s needs a value\n", argv[i]);
    return false;
  }
  value = argv[++i];
  return true;
}

// Accepts a whole decimal number from 0 up. strtol stops at the first character it cannot use, so
// '6x' leaves `end` at 'x' and fails, while '-1' fails by its sign. Empty text needs its own test,
// because `end` then points at the terminator just as after a good number. `value` is set only on
// success.
bool ParseNumber(const std::string& text, int& value) {
  char* end = nullptr;
  long number = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || number < 0 || number > 2147483647L) return false;
  value = int(number);
  return true;
}

// Returns the exit status when the run ends here, 0 after the help text or 2 for a bad command
// line, and -1 when `options` is ready for Publish. Arguments are handled from left to right, so a
// repeated option keeps its last value, and a mistake before --help is reported instead of the
// help.
int ParseArguments(int argc, char** argv, publish::PublishOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (arg == "--help" || arg == "-h") {
      std::string usage = kUsage;
      usage.replace(usage.find("%DELTA_LEVEL%"), 13, std::to_string(publish::kDefaultDeltaLevel));
      fputs(usage.c_str(), stdout);
      return 0;
    } else if (arg == "--cfg") {
      options.cfgNames = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--sign") {
      // Both values are checked for before either is taken, so the message can name the pair. Each
      // TakeValue call below then moves `i` by one.
      if (i + 2 >= argc) {
        fprintf(stderr, "zarnpublish: --sign needs a certificate and a key\n");
        return 2;
      }
      if (!TakeValue(argc, argv, i, options.signCertificate) ||
          !TakeValue(argc, argv, i, options.signKey))
        return 2;
    } else if (arg == "--openssl") {
      if (!TakeValue(argc, argv, i, options.opensslProgram)) return 2;
    } else if (arg == "--game" || arg == "--source" || arg == "--out" || arg == "--previous" ||
               arg == "--entry" || arg == "--version" || arg == "--pack" || arg == "--level" ||
               arg == "--layout" || arg == "--threads" || arg == "--delta-depth" ||
               arg == "--delta-level") {
      // The value is read once for all these options; of the tests that follow, those for other
      // names do nothing.
      if (!TakeValue(argc, argv, i, value)) return 2;
      if (arg == "--game") options.gameName = value;
      if (arg == "--source") options.sourceDir = value;
      if (arg == "--out") options.outDir = value;
      if (arg == "--previous") options.previousDir = value;
      if (arg == "--entry") options.entryListFile = value;
      // ParseNumber runs only for the option whose name matches. This refuses text that is not a
      // number; limits such as 0 to 9 for --level are not tested here.
      if ((arg == "--version" && !ParseNumber(value, options.version)) ||
          (arg == "--level" && !ParseNumber(value, options.level)) ||
          (arg == "--delta-depth" && !ParseNumber(value, options.deltaDepth)) ||
          (arg == "--delta-level" && !ParseNumber(value, options.deltaLevel))) {
        fprintf(stderr, "zarnpublish: %s needs a number, not '%s'\n", arg.c_str(), value.c_str());
        return 2;
      }
      if (arg == "--threads") {
        // Parsed into a signed local because options.threads is unsigned. 0 is refused: the
        // default of one per processor is had by leaving the option out.
        int threads = 0;
        if (!ParseNumber(value, threads) || threads < 1 || threads > 1024) {
          fprintf(stderr, "zarnpublish: --threads needs a number from 1 to 1024, not '%s'\n",
                  value.c_str());
          return 2;
        }
        options.threads = unsigned(threads);
      }
      if (arg == "--pack") {
        if (value == "auto") options.packMode = publish::PackMode::kAuto;
        else if (value == "all") options.packMode = publish::PackMode::kAll;
        else if (value == "none") options.packMode = publish::PackMode::kNone;
        else {
          fprintf(stderr, "zarnpublish: --pack takes auto, all or none\n");
          return 2;
        }
      }
      if (arg == "--layout") {
        if (value == "folders") options.layout = publish::HostLayout::kFolders;
        else if (value == "backslash") options.layout = publish::HostLayout::kBackslashNames;
        else {
          fprintf(stderr, "zarnpublish: --layout takes folders or backslash\n");
          return 2;
        }
      }
    } else {
      fprintf(stderr, "zarnpublish: unknown argument '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  // Tested after the loop because the options may come in any order. An empty value, as in --game
  // "", counts as missing.
  if (options.gameName.empty() || options.sourceDir.empty() || options.outDir.empty()) {
    fprintf(stderr, "zarnpublish: --game, --source and --out are required (see --help)\n");
    return 2;
  }
  return -1;
}

// Reads the command line, publishes and prints the result. Its return value is the exit status of
// the program.
int Run(int argc, char** argv) {
  publish::PublishOptions options;
  // Progress goes to stderr, which leaves stdout to the summary below.
  options.progress = stderr;
  int status = ParseArguments(argc, argv, options);
  // 0 and 2 end the run here; only -1 goes on.
  if (status >= 0) return status;
  publish::PublishReport report;
  std::string error;
  if (!publish::Publish(options, report, error)) {
    // One line each: a run may refuse several names.
    size_t start = 0;
    // With "a\nb" the first pass prints 'a' and sets `start` to 2, the second prints 'b' and sets
    // it to 4, past the size of 3. The `<=` lets an empty `error` still print one line, so a
    // failure is never silent.
    while (start <= error.size()) {
      size_t end = error.find('\n', start);
      if (end == std::string::npos) end = error.size();
      fprintf(stderr, "zarnpublish: %s\n", error.substr(start, end - start).c_str());
      start = end + 1;
    }
    return 1;
  }
  // Reached only after Publish succeeded, so a certificate in the options is enough to call the
  // manifest signed. The cast gives %llu exactly the type it expects.
  printf("zarnpublish: game %s version %d (previous %d): %zu files, %zu new or changed, "
         "%zu unchanged, %zu packed, %zu deltas (%llu bytes); manifest %s\n",
         options.gameName.c_str(), report.version, report.previousVersion, report.files.size(),
         report.changed.size(), report.unchanged.size(), report.packed.size(),
         report.deltas.size(), static_cast<unsigned long long>(report.deltaBytes),
         options.signCertificate.empty() ? "unsigned" : "signed");
  // These files are published all the same, so they are notes on stdout and the exit status stays
  // 0.
  for (const std::string& path : report.tooLargeToPack)
    printf("zarnpublish: %s served plain: too large for a packed file\n", path.c_str());
  return 0;
}

}  // namespace

// An exception from anywhere in the run, such as failed memory allocation, becomes a message and
// status 1. Left uncaught it would abort the program, and a calling script would not see the
// status the help text promises.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fprintf(stderr, "zarnpublish: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "zarnpublish: unexpected failure\n");
  }
  return 1;
}
