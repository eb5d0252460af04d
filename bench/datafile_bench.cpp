// Loading and saving the whole-school data file (2,000 students with 15
// courses each, bench/make_school.py) in process, each against what the disk
// and the cipher alone cost on the same bytes in the same run:
//
//   load      LoadFromFile            vs  one read + OpenSSL EVP decryption
//   save      SaveToFile (F2)         vs  OpenSSL EVP encryption of the same
//                                         plaintext + the write (write, fsync,
//                                         rename, as the save does)
//   summary   CountMissingGrades      (no yardstick; its share of a load)
//
// The pairs run alternately within each iteration; the counters give the
// medians and their ratio.
//
//   datafile_bench [--benchmark_filter=...]   (needs python3 for the file)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchPaths.h"
#include "datafile/CoreModules.h"
#include "datafile/DataFileJson.h"
#include "datafile/DataFileSummary.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"

namespace {

std::string Folder;
std::string SchoolPath;
std::vector<uint8_t> Plaintext;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool MakeSchool() {
  char pattern[] = "/tmp/datafile_bench.XXXXXX";
  if (!mkdtemp(pattern)) return false;
  Folder = pattern;
  const std::string json = Folder + "/school.json";
  const std::string command =
      "python3 '" + std::string(BenchSourceDir()) + "/make_school.py' '" + json + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(json, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  JsonToDataFile(text.str(), *file);
  SchoolPath = Folder + "/school.mym";
  file->SaveToFile(SchoolPath);
  // The plaintext the save enciphers, for the yardstick.
  std::ifstream mym(SchoolPath, std::ios::binary);
  Plaintext.assign(std::istreambuf_iterator<char>(mym), {});
  TVelquinFileCipher().Decrypt(Plaintext.data(), Plaintext.size());
  return true;
}

// AES-128-CBC over the complete blocks, as `openssl enc` does it.
void Cipher(const uint8_t* in, uint8_t* out, size_t length, bool encrypt) {
  TVelquinFileCipher cipher;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, cipher.Key().data(), cipher.IV().data(),
                    encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  EVP_CipherUpdate(ctx, out, &n, in, static_cast<int>(length - length % 16));
  EVP_CIPHER_CTX_free(ctx);
}

void ReadAndDecrypt() {
  const int fd = open(SchoolPath.c_str(), O_RDONLY | O_CLOEXEC);
  const off_t size = lseek(fd, 0, SEEK_END);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(size)]);
  benchmark::DoNotOptimize(pread(fd, bytes.get(), static_cast<size_t>(size), 0));
  close(fd);
  Cipher(bytes.get(), bytes.get(), static_cast<size_t>(size), false);
  benchmark::DoNotOptimize(bytes.get());
}

void EncryptAndWrite(const std::string& target) {
  std::unique_ptr<uint8_t[]> out(new uint8_t[Plaintext.size()]);
  Cipher(Plaintext.data(), out.get(), Plaintext.size(), true);
  const std::string temp = target + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  benchmark::DoNotOptimize(write(fd, out.get(), Plaintext.size()));
  fsync(fd);
  close(fd);
  rename(temp.c_str(), target.c_str());
}

// Runs a and b alternately (the order swapped every iteration) and reports
// both medians and their ratio.
template <class A, class B>
void Pair(benchmark::State& state, const char* nameA, A a, const char* nameB, B b) {
  std::vector<double> ta, tb;
  bool aFirst = true;
  for (auto _ : state) {
    double da = 0, db = 0;
    for (int k = 0; k < 2; ++k) {
      const bool runA = (k == 0) == aFirst;
      const auto t0 = Clock::now();
      if (runA) {
        a();
      } else {
        b();
      }
      (runA ? da : db) = Seconds(t0, Clock::now());
    }
    ta.push_back(da);
    tb.push_back(db);
    state.SetIterationTime(da + db);
    aFirst = !aFirst;
  }
  state.counters[std::string(nameA) + "_ms"] = Median(ta) * 1000;
  state.counters[std::string(nameB) + "_ms"] = Median(tb) * 1000;
  state.counters["ratio"] = Median(ta) / Median(tb);
}

void BM_Load(benchmark::State& state) {
  Pair(
      state, "load",
      [] {
        TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
        file->LoadFromFile(SchoolPath);
        benchmark::DoNotOptimize(file.get());
      },
      "read_decrypt", ReadAndDecrypt);
}
BENCHMARK(BM_Load)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->LoadFromFile(SchoolPath);
  const std::string saved = Folder + "/saved.mym";
  const std::string yardstick = Folder + "/yardstick.mym";
  Pair(
      state, "save", [&] { file->SaveToFile(saved); }, "encrypt_write",
      [&] { EncryptAndWrite(yardstick); });
}
BENCHMARK(BM_Save)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Summary(benchmark::State& state) {
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  file->LoadFromFile(SchoolPath);
  for (auto _ : state) benchmark::DoNotOptimize(CountMissingGrades(*file));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeCoreModules();
  if (!MakeSchool()) {
    std::fprintf(stderr, "the whole-school file could not be made\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + Folder + "'").c_str());
  return 0;
}
