// Key pair generation with the window's defaults (DSA 1024, ElGamal 2048),
// side by side in one run: Tarnwick's GenerateKeyPair, GnuPG (quick-gen-key
// plus quick-add-key, batch, loopback pinentry) and RNP's own generation.
//
//   bench_key_generation [runs]     (default 7)
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "component/Tarnwick.h"

namespace {

// A failure ends the whole process, so a failed generation is never counted as a fast run. The
// other two generators do the same.
void TarnwickGeneration() {
  std::string keyPair;
  if (!Tarnwick::GenerateKeyPair(0, "321", "479", keyPair, 1024, 2048) || keyPair.empty()) {
    std::fprintf(stderr, "GenerateKeyPair failed\n");
    std::exit(1);
  }
}

void GnupgGeneration() {
  // A new home for each call means that user ID 321 names just one key there. Making the home,
  // stopping its agent and deleting it all happen inside the timed call.
  const Bench::ScratchGnupgHome home;
  const std::string gpg = "gpg --homedir '" + home.Path() +
                          "' --batch --quiet --pinentry-mode loopback --passphrase 479 ";
  // The subkey command needs the primary key's fingerprint, so the second shell line reads it from
  // the colon listing, where field 10 of an fpr record holds it, and stops at the first such
  // record, the primary's.
  if (!Bench::Run(gpg + "--quick-gen-key '321' dsa1024 sign never >/dev/null 2>&1") ||
      !Bench::Run("fpr=$(" + gpg + "--with-colons --list-keys 321 | awk -F: '/^fpr/ {print $10; exit}') && " + gpg +
                  "--quick-add-key \"$fpr\" elg2048 encrypt never >/dev/null 2>&1")) {
    std::fprintf(stderr, "gpg generation failed\n");
    std::exit(1);
  }
}

void RnpGeneration() {
  rnp_ffi_t ffi = nullptr;
  rnp_op_generate_t primary = nullptr;
  rnp_op_generate_t sub = nullptr;
  rnp_key_handle_t key = nullptr;
  // The chain stops at the first call that fails. Its order matters: the primary key must be
  // generated before its handle can be fetched, and that handle is needed to set up the subkey.
  // The primary is protected by then, so it is unlocked before the subkey is generated, which
  // needs its signature.
  bool ok = rnp_ffi_create(&ffi, "GPG", "GPG") == RNP_SUCCESS &&
            rnp_op_generate_create(&primary, ffi, "DSA") == RNP_SUCCESS &&
            rnp_op_generate_set_bits(primary, 1024) == RNP_SUCCESS &&
            rnp_op_generate_set_userid(primary, "321") == RNP_SUCCESS &&
            rnp_op_generate_set_expiration(primary, 0) == RNP_SUCCESS &&
            rnp_op_generate_set_protection_password(primary, "479") == RNP_SUCCESS &&
            rnp_op_generate_execute(primary) == RNP_SUCCESS && rnp_op_generate_get_key(primary, &key) == RNP_SUCCESS &&
            rnp_op_generate_subkey_create(&sub, ffi, key, "ELGAMAL") == RNP_SUCCESS &&
            rnp_op_generate_set_bits(sub, 2048) == RNP_SUCCESS &&
            rnp_op_generate_set_expiration(sub, 0) == RNP_SUCCESS &&
            rnp_op_generate_set_protection_password(sub, "479") == RNP_SUCCESS &&
            rnp_key_unlock(key, "479") == RNP_SUCCESS && rnp_op_generate_execute(sub) == RNP_SUCCESS;
  // This also runs after a chain that stopped early, when handles not yet made are still null. The
  // ffi goes last because the other objects were made from it.
  rnp_op_generate_destroy(sub);
  rnp_key_handle_destroy(key);
  rnp_op_generate_destroy(primary);
  rnp_ffi_destroy(ffi);
  if (!ok) {
    std::fprintf(stderr, "RNP generation failed\n");
    std::exit(1);
  }
}

// The last column is how many times faster than the reference this one is: a reference of 2 s and
// a median of 0.5 s print 4.0.
void Report(const char* name, double median, double reference) {
  std::printf("%-28s median %9.4f s   GnuPG / this: %7.1f\n", name, median, reference / median);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  Tarnwick::ComponentStartup();
  if (!Tarnwick::SdkLoaded()) {
    std::fprintf(stderr, "no SDK library beside the benchmark\n");
    return 1;
  }
  TarnwickGeneration();  // warm-up: canned groups, first allocations

  // Interleaved, so that machine noise falls on all three alike.
  std::vector<double> tarnwick, gnupg, rnp;
  for (int i = 0; i < runs; ++i) {
    // One run at a time, so that the loop can take turns between the three; each call returns a
    // single time.
    tarnwick.push_back(Bench::TimeRuns(1, TarnwickGeneration)[0]);
    gnupg.push_back(Bench::TimeRuns(1, GnupgGeneration)[0]);
    rnp.push_back(Bench::TimeRuns(1, RnpGeneration)[0]);
  }
  const double gnupgMedian = Bench::Median(gnupg);
  std::printf("DSA 1024 + ElGamal 2048, %d runs each\n", runs);
  Report("Tarnwick GenerateKeyPair", Bench::Median(tarnwick), gnupgMedian);
  // GnuPG is its own reference here, so its ratio prints as 1.0.
  Report("GnuPG quick-gen + add-key", gnupgMedian, gnupgMedian);
  Report("RNP own generation", Bench::Median(rnp), gnupgMedian);
  Tarnwick::ComponentShutdown();
  return 0;
}
