#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing. Nothing is fetched
# at build time; this is the only step that reaches a package registry.
set -eu
packages=(cmake g++ make libgtest-dev libbenchmark-dev libpng-dev libcli11-dev
          libtomlplusplus-dev clang-format python3-matplotlib)
# lakelight-sweep: NetCDF for gather (ncdump and xarray to look at its files), Slurm and
# munge for the test and benchmark that start a one-node cluster on this machine.
packages+=(libnetcdf-dev netcdf-bin slurm-wlm munge python3-xarray python3-netcdf4)
# lakelight-view --exr and lakelight-png --exr: OpenEXR (its tools to look at the files).
packages+=(libopenexr-dev openexr)
# The Python module: pybind11 and NumPy to build it, pytest to test it.
packages+=(pybind11-dev python3-dev python3-numpy python3-pytest)
# lakelight-explore: cpp-httplib for its server; Chromium, its driver and PIL for the tests
# that load its page in a headless browser.
packages+=(libcpp-httplib-dev chromium chromium-driver python3-pil)
# The fuzz targets: clang with libFuzzer and its sanitizer runtimes.
packages+=(clang-14 libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y --no-install-recommends "${missing[@]}" ||
    { $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}"; }
