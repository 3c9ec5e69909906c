// The tuned builds on processors without the extensions they are compiled
// for. qemu's user-mode emulator runs the programs as on other x86-64
// processor models; where it is missing, and in the sanitizer builds, the
// tests skip themselves.
#include "run_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace cli_test;

namespace {

// The emulator on the search path, or an empty path.
fs::path find_emulator() {
    const char* search = std::getenv("PATH");
    std::istringstream folders(search != nullptr ? search : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "qemu-x86_64";
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

// Standard error without the emulator's warnings about processor features
// it does not emulate.
std::string without_emulator_warnings(const std::string& err) {
    std::string kept;
    std::istringstream lines(err);
    std::string l;
    while (std::getline(lines, l)) {
        if (l.rfind("qemu-x86_64: warning: ", 0) != 0) {
            kept += l + "\n";
        }
    }
    return kept;
}

struct command_case {
    std::vector<std::string> args;
    bool workers_only = false;
};

// Every mode on a 1 MiB file: named outputs new and existing, standard
// output, removal of the input, batches, and the version text.
const command_case commands[] = {
    {{"a"}},
    {{"-f", "a", "old"}},
    {{"-c", "a"}},
    {{"--rm", "a", "new"}},
    {{"-j", "2", "-b", "1", "a"}, true},
    {{"-d", "b.tvo"}},
    {{"-d", "-f", "b.tvo", "old"}},
    {{"-dc", "b.tvo"}},
    {{"-t", "b.tvo"}},
    {{"-r", "b.tvo", "rec"}},
    {{"-B", "a", "b.tvo"}},
    {{"-B", "-d", "-c", "b.tvo", "b.tvo"}},
    {{"-V"}},
};

class CliProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        if (sanitized_build) {
            GTEST_SKIP() << "a sanitizer's shadow memory under the emulator takes gigabytes";
        }
        emulator_ = find_emulator();
        if (emulator_.empty()) {
            GTEST_SKIP() << "qemu-x86_64 not found (Debian package qemu-user)";
        }
        data_ = text_data(1 << 20);
        scratch_dir dir;
        write_file(dir / "a", data_);
        ASSERT_EQ(run(baseline_build, {"-c", "a"}, in(dir.path()).with_stdout(dir / "b.tvo")).status, 0);
        compressed_ = read_file(dir / "b.tvo");
    }

    // A folder with the input, its compressed form and an existing output.
    void fill(const scratch_dir& dir) const {
        write_file(dir / "a", data_);
        write_file(dir / "b.tvo", compressed_);
        write_file(dir / "old", "an existing output\n");
    }

    std::vector<std::string> under(const std::string& model) const {
        return {emulator_.string(), "-cpu", model};
    }

    fs::path emulator_;
    std::string data_;
    std::string compressed_;
};

// A processor without AVX2, BMI2 or MOVBE (or whose system leaves the AVX
// registers off) is refused before the program does anything: one line on
// standard error, status 1, nothing on standard output, no file created,
// changed or removed. qemu runs BMI2 instructions whatever the model says,
// so only the program's own check refuses Haswell without BMI2.
TEST_F(CliProcessor, TunedBuildsRefuseAProcessorWithoutTheirExtensions) {
    struct model_case {
        const char* model;
        const char* missing;
    };
    const model_case models[] = {
        {"Nehalem", "AVX2, BMI2, MOVBE"},
        {"Haswell,-avx2", "AVX2"},
        {"Haswell,-bmi2", "BMI2"},
        {"Haswell,-movbe", "MOVBE"},
        {"Haswell,-xsave", "AVX2 (not enabled by the system)"},
    };
    for (const program& p : {full_build, noworkers_build}) {
        SCOPED_TRACE(p.name);
        scratch_dir dir;
        fill(dir);
        const std::map<std::string, std::string> before = files_of(dir.path());
        for (const model_case& m : models) {
            SCOPED_TRACE(m.model);
            const std::string message =
                std::string("Error: This build of trelvo needs a processor with AVX2, BMI2 and MOVBE; "
                            "missing here: ") +
                m.missing + ". Use trelvo-baseline, which runs on any x86-64 processor.\n";
            for (const command_case& c : commands) {
                if (c.workers_only && !p.workers) {
                    continue;
                }
                SCOPED_TRACE(join(c.args));
                const run_result r = run(p, c.args, in(dir.path()).with_launcher(under(m.model)));
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(without_emulator_warnings(r.err), message);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(files_of(dir.path()), before);
            }
        }
    }
}

// Where the extensions are there, the check changes nothing: under the
// emulator every command gives the status, output, messages and files of a
// native run. The baseline build runs on the oldest model.
TEST_F(CliProcessor, ProgramsRunAsNativeWhereTheyCan) {
    struct build_case {
        const program& build;
        const char* model;
    };
    const build_case builds[] = {
        {full_build, "Haswell"},
        {noworkers_build, "Haswell"},
        {baseline_build, "Nehalem"},
    };
    for (const build_case& b : builds) {
        SCOPED_TRACE(std::string(b.build.name) + " on " + b.model);
        for (const command_case& c : commands) {
            if (c.workers_only && !b.build.workers) {
                continue;
            }
            SCOPED_TRACE(join(c.args));
            scratch_dir native_dir;
            scratch_dir emulated_dir;
            fill(native_dir);
            fill(emulated_dir);
            const run_result native = run(b.build, c.args, in(native_dir.path()));
            const run_result emulated =
                run(b.build, c.args, in(emulated_dir.path()).with_launcher(under(b.model)));
            EXPECT_EQ(native.status, 0);
            EXPECT_EQ(emulated.status, native.status);
            EXPECT_EQ(without_emulator_warnings(emulated.err), native.err);
            EXPECT_TRUE(emulated.out == native.out) << "standard output differs";
            EXPECT_TRUE(files_of(emulated_dir.path()) == files_of(native_dir.path())) << "files differ";
        }
    }
}

}  // namespace
