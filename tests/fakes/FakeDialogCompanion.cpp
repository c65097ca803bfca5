// The dialog library's companion: loaded beside it and held while the dialog
// is in use, nothing in it is called.
namespace {
[[maybe_unused]] const char kPurpose[] = "companion of the random-data dialog library";
}  // namespace
