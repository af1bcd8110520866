#!/usr/bin/env bash
# Copies the pictures of the user guide from the screenshots the Qt tests draw
# (build/normal/tests/screenshots/) into docs/images/. Run the tests named below first; a picture
# that is missing is named with its test, and nothing is copied.
set -euo pipefail
cd "$(dirname "$0")/.."
shots=${1:-build/normal/tests/screenshots}

# picture: the test that draws it
images=(
  page_operating_mode.png:tst_exchange_pages
  page_interface.png:tst_settings_interface_pages
  exchange_page.png:tst_exchange_page
  progress_dialog.png:tst_exchange_page
  file_page.png:tst_file_page
  call_list_charges.png:tst_call_list_pages
  call_list_log.png:tst_call_list_pages
  fax_page.png:tst_fax_page
)

missing=0
for entry in "${images[@]}"; do
  if [[ ! -f $shots/${entry%%:*} ]]; then
    echo "missing: $shots/${entry%%:*} (drawn by ${entry#*:})" >&2
    missing=1
  fi
done
((missing == 0)) || exit 1
for entry in "${images[@]}"; do
  cp "$shots/${entry%%:*}" docs/images/
done
echo "${#images[@]} pictures copied to docs/images/"
