-- matchkey 0.4.0: the match score of a pair of records, for joins blocked
-- by a key of one's own.
\echo Use "ALTER EXTENSION matchkey UPDATE TO '0.4.0'" to load this file. \quit

-- address_weight, person_weight and household_weight: the weight of two
-- records as `matchkey dupes RULE --score` weighs a candidate pair (the sum
-- over the fields of log2(m/u) of each field's level), under the rule's
-- typical model, or under the model whose text follows the two records (the
-- file `--save-model` writes; NULL gives NULL). The _score_match forms say
-- whether the two match: the exact rule makes them one (as the _agree
-- functions), or their weight reaches the model's threshold and nothing
-- strongly disagrees (two given names, units or zips). A list's own value
-- frequencies, which the batch tool weighs on lists of 1,000 rows or more,
-- a pair alone does not know.

CREATE FUNCTION address_weight(line1 text, line2 text, city text, state text, zip text,
    other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_address_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_weight(text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two addresses, under the typical model';

CREATE FUNCTION address_weight(line1 text, line2 text, city text, state text, zip text,
    other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_address_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_weight(text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two addresses, under the model given';

CREATE FUNCTION person_weight(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_person_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_weight(text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one person, under the typical model';

CREATE FUNCTION person_weight(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_person_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_weight(text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one person, under the model given';

CREATE FUNCTION person_weight(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_person_weight_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_weight(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one person, names in parts, under the typical model';

CREATE FUNCTION person_weight(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_person_weight_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_weight(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one person, names in parts, under the model given';

CREATE FUNCTION household_weight(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_household_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_weight(text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one household, under the typical model';

CREATE FUNCTION household_weight(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_household_weight'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_weight(text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one household, under the model given';

CREATE FUNCTION household_weight(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_household_weight_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_weight(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one household, names in parts, under the typical model';

CREATE FUNCTION household_weight(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS float8
AS 'MODULE_PATHNAME', 'matchkey_household_weight_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_weight(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'the match score weight of two records as one household, names in parts, under the model given';

CREATE FUNCTION address_score_match(line1 text, line2 text, city text, state text, zip text,
    other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_address_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_score_match(text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two addresses one, under the typical model';

CREATE FUNCTION address_score_match(line1 text, line2 text, city text, state text, zip text,
    other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_address_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_score_match(text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two addresses one, under the model given';

CREATE FUNCTION person_score_match(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_score_match(text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one person, under the typical model';

CREATE FUNCTION person_score_match(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one person, under the model given';

CREATE FUNCTION person_score_match(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_score_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one person, names in parts, under the typical model';

CREATE FUNCTION person_score_match(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_score_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one person, names in parts, under the model given';

CREATE FUNCTION household_score_match(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_score_match(text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one household, under the typical model';

CREATE FUNCTION household_score_match(name text, line1 text, line2 text, city text, state text, zip text,
    other_name text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_score_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one household, under the model given';

CREATE FUNCTION household_score_match(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_score_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one household, names in parts, under the typical model';

CREATE FUNCTION household_score_match(first text, middle text, last text, suffix text, line1 text, line2 text, city text, state text, zip text,
    other_first text, other_middle text, other_last text, other_suffix text, other_line1 text, other_line2 text, other_city text, other_state text, other_zip text,
    model text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_score_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_score_match(text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether the match score makes two records one household, names in parts, under the model given';
