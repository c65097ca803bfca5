// libPGPsdkNL.so holds nothing to call. The component loads it from the SDK's
// directory before the dialog library and keeps it loaded while the dialog
// library is in use, as the SDK's companion libraries come as a pair; a
// missing file ends the component's dialog call. So the library exists, loads
// and exports no entry.
