// A deterministic corpus of realistic US mailing-list addresses and names, the
// same on every run, for the benchmarks.
#pragma once

#include <string>
#include <vector>

#include "matchkey/address_key.h"

std::vector<matchkey::AddressRecord> Make_Address_Corpus(int count);
std::vector<std::string> Make_Name_Corpus(int count);
