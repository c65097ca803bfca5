// A key database: one RNP ffi and the primary keys it holds, in the order they
// arrived. Everything else about keys is a view on a database or an object that
// belongs to one:
//
// - The database is published under its own handle from the moment it is made,
//   and it keeps that registration (and the handles of its root set, its keys,
//   subkeys and user IDs) while it has at least one lease. Leases are held by the
//   caller's reference (PGPNewKeyDB, PGPImport) and by every key set, list and
//   iterator other than the root set. When the last lease goes, the database
//   takes all its handles out of the registry; the object itself is freed once
//   nobody holds it any more (an option naming it, a call in progress).
// - Key, subkey and user-ID objects hold their database weakly: handing their
//   handles around never keeps a database alive, and once it is gone they are
//   simply not found.
// - The same key (subkey, user ID) always gives the same handle while the
//   database lives.
//
// Fingerprints are RNP's text form: upper-case hex without spaces.
#pragma once

#include <rnp/rnp.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"
#include "engine/core/Option.h"

namespace TarnwickEngine {

class KeyDBLease;

class TARNWICK_ENGINE_API KeyDB final : public Object, public std::enable_shared_from_this<KeyDB> {
 public:
  static constexpr KindSet kKinds{ObjectKind::KeyDB};

  // A new empty database, published together with its root set, and the
  // first lease on it. Dropping that lease unpublishes the database again
  // unless someone took another (a set, HoldForCaller) in the meantime.
  static KeyDBLease Create();
  ~KeyDB() override;

  KeyDB(const KeyDB&) = delete;
  KeyDB& operator=(const KeyDB&) = delete;

  rnp_ffi_t Ffi() const noexcept { return ffi_; }
  SdkAbi::KeyDBRef Handle() const noexcept { return handle_; }
  SdkAbi::KeySetRef RootSetHandle() const noexcept { return rootSet_; }
  // False once the last lease is gone: the database takes no new leases or keys.
  bool IsOpen() const noexcept { return open_; }

  // The caller's own reference (PGPNewKeyDB, PGPImport): taken once, dropped
  // by ReleaseForCaller (PGPFreeKeyDB), which fails when it is not held.
  void HoldForCaller();
  void ReleaseForCaller();

  // Imports keys, armored or binary (not both in one input), public and
  // secret parts, as KeyImport::KeyPackets finds them. Returns the fingerprints of the primary keys
  // the data held, in input order, each once; primaries new to the database
  // are added to its order. Empty data is kPGPError_EmptyInput; data that is
  // not key packets, that RNP cannot read, or holding no key, kPGPError_NotKeyData.
  std::vector<std::string> ImportKeys(const std::uint8_t* data, std::size_t length);
  // Adds a primary key that is already in the ffi to the end of the order (no
  // effect when it is there already).
  void AddPrimaryKey(const std::string& fingerprint);
  const std::vector<std::string>& PrimaryKeys() const noexcept { return order_; }
  bool HasPrimaryKey(const std::string& fingerprint) const;
  // Takes a primary key (with its subkeys, public and secret) out of the ffi
  // and the order, and the handles of its objects out of the registry. A key
  // that is not there is left alone.
  void RemoveKey(const std::string& fingerprint) noexcept;

  // The stable handles of this database's objects, published on first use.
  // The key must be a primary key of the database; the subkey one of its
  // subkeys; the user ID one of its user IDs (by its exact bytes).
  SdkAbi::KeyObjRef KeyHandle(const std::string& fingerprint);
  SdkAbi::KeyObjRef SubKeyHandle(const std::string& primaryFingerprint, const std::string& subKeyFingerprint);
  SdkAbi::KeyObjRef UserIDHandle(const std::string& primaryFingerprint, const std::string& userID);
  // Takes an object's handle out (its subkey or user ID was removed).
  void ForgetHandle(SdkAbi::KeyObjRef handle);

  // The user ID chosen with PGPSetPrimaryUserID without a new certification;
  // empty when none was chosen. Dropped when that user ID is removed.
  std::string ChosenPrimaryUserID(const std::string& fingerprint) const;
  void ChoosePrimaryUserID(const std::string& fingerprint, const std::string& userID);
  void ForgetChosenPrimaryUserID(const std::string& fingerprint, const std::string& userID);

 private:
  friend class KeyDBLease;
  KeyDB();
  void AddLease();
  void DropLease() noexcept;
  void Close() noexcept;

  rnp_ffi_t ffi_ = nullptr;
  SdkAbi::KeyDBRef handle_ = nullptr;
  SdkAbi::KeySetRef rootSet_ = nullptr;
  bool open_ = true;
  bool heldByCaller_ = false;
  std::size_t leases_ = 0;
  std::vector<std::string> order_;
  // Published object handles by identity: "K" + fpr, "S" + fpr + "/" + subkey
  // fpr, "U" + fpr + "/" + user ID bytes.
  std::map<std::string, SdkAbi::KeyObjRef> objects_;
  std::map<std::string, std::string> chosenPrimary_;
};

// One hold on a database's registration (see above). Movable, not copyable.
class TARNWICK_ENGINE_API KeyDBLease {
 public:
  KeyDBLease() noexcept = default;
  // Fails with kPGPError_BadParams when the database is closed already.
  explicit KeyDBLease(std::shared_ptr<KeyDB> db);
  ~KeyDBLease();
  KeyDBLease(KeyDBLease&& other) noexcept = default;
  KeyDBLease& operator=(KeyDBLease&& other) noexcept;
  KeyDBLease(const KeyDBLease&) = delete;
  KeyDBLease& operator=(const KeyDBLease&) = delete;

  const std::shared_ptr<KeyDB>& Get() const noexcept { return db_; }
  KeyDB* operator->() const noexcept { return db_.get(); }
  KeyDB& operator*() const noexcept { return *db_; }

 private:
  friend class KeyDB;
  std::shared_ptr<KeyDB> db_;
};

// The open database behind a key-database handle; kPGPError_BadParams otherwise.
TARNWICK_ENGINE_API std::shared_ptr<KeyDB> RequireKeyDB(SdkAbi::KeyDBRef handle);

// The open database an engine object belongs to: a key database, a key set,
// a key list, an iterator, a key, a subkey or a user ID (as named by an option:
// PGPOKeyDBRef, PGPOKeySetRef, PGPOKeyGenMasterKey). kPGPError_BadParams when
// the object is of another kind or its database is gone.
TARNWICK_ENGINE_API std::shared_ptr<KeyDB> KeyDBOfObject(const ObjectRef& object);

// A primary key named by an object (PGPOKeyGenMasterKey): its open database
// and fingerprint. kPGPError_BadParams for anything but a live key object.
struct KeyInDB {
  std::shared_ptr<KeyDB> db;
  std::string fingerprint;
};
TARNWICK_ENGINE_API KeyInDB PrimaryKeyOfObject(const ObjectRef& object);

}  // namespace TarnwickEngine
