// Key sets, key lists and key iterators: views on one database each.
//
// - A key set is all of its database (the root set, or a set made with a new
//   database) or a fixed list of its primary keys. Every set but the root set
//   holds a lease on the database; the root set belongs to the database and
//   holds it weakly, so freeing it is harmless.
// - A key list is the primary keys of a set in an order, fixed when made.
// - An iterator walks the primary keys of a list (or of a database) and, for
//   the key it is at, that key's subkeys and user IDs.
// Keys that leave the database meanwhile are passed over.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"
#include "engine/keys/KeyDB.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API KeySet final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::KeySet};

  // The database's own set of all its keys.
  static std::shared_ptr<KeySet> Root(const std::shared_ptr<KeyDB>& db);
  // All keys of the database, holding it.
  static std::shared_ptr<KeySet> Whole(KeyDBLease db);
  // These primary keys of the database, holding it.
  static std::shared_ptr<KeySet> Listed(KeyDBLease db, std::vector<std::string> fingerprints);

  bool IsRoot() const noexcept { return root_; }
  // The open database; kPGPError_BadParams once it is gone.
  std::shared_ptr<KeyDB> Database() const;
  // The fingerprints of the set's keys now in the database, in the database's
  // order (all of it) or the list's.
  std::vector<std::string> Members() const;
  // Adds keys of the database to a listed set (each once); a set of all the
  // database has them already.
  void AddMembers(const std::vector<std::string>& fingerprints);

  KeySet(bool root, std::weak_ptr<KeyDB> weak, KeyDBLease lease, std::optional<std::vector<std::string>> listed);

 private:
  bool root_;
  std::weak_ptr<KeyDB> weak_;
  KeyDBLease lease_;
  std::optional<std::vector<std::string>> listed_;
};

class TARNWICK_ENGINE_API KeyList final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::KeyList};

  KeyList(KeyDBLease db, std::vector<std::string> fingerprints)
      : Object(ObjectKind::KeyList), db_(std::move(db)), fingerprints_(std::move(fingerprints)) {}

  const KeyDBLease& Database() const noexcept { return db_; }
  const std::vector<std::string>& Fingerprints() const noexcept { return fingerprints_; }

 private:
  KeyDBLease db_;
  std::vector<std::string> fingerprints_;
};

class TARNWICK_ENGINE_API KeyIter final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::KeyIter};

  KeyIter(KeyDBLease db, std::vector<std::string> fingerprints)
      : Object(ObjectKind::KeyIter), db_(std::move(db)), keys_(std::move(fingerprints)) {}

  const KeyDBLease& Database() const noexcept { return db_; }

  // The handle of the next primary key still in the database, or null at the
  // end. The subkey and user-ID walks restart on it.
  SdkAbi::KeyObjRef NextKey();
  // The next subkey / user ID of the current key, or null at the end (also
  // before the first key and after the last).
  SdkAbi::KeyObjRef NextSubKey();
  SdkAbi::KeyObjRef NextUserID();

 private:
  KeyDBLease db_;
  std::vector<std::string> keys_;
  std::size_t nextKey_ = 0;
  std::optional<std::string> current_;
  std::vector<std::string> subKeys_;
  std::size_t nextSubKey_ = 0;
  std::vector<std::string> userIDs_;
  std::size_t nextUserID_ = 0;
};

}  // namespace TarnwickEngine
