-- matchkey 0.3.0: a name in its parts, as lists with first and last name
-- columns hold it.
\echo Use "ALTER EXTENSION matchkey UPDATE TO '0.3.0'" to load this file. \quit

-- Each function that reads a name takes it whole, or in four parts: first,
-- middle, last and suffix (any of them NULL), read as the batch tool reads
-- its --first, --middle, --last and --suffix columns. The parts are parsed
-- as the parts they are (a surname of two words stays whole, a suffix is a
-- generation), and the name key is made of those not empty, in that order,
-- with a blank between. The parts' forms take every argument, so that no
-- call of the whole name's forms can be taken for one of them.

CREATE FUNCTION name_key(first text, middle text, last text, suffix text)
RETURNS bytea
AS 'MODULE_PATHNAME', 'matchkey_name_key_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION name_key(text, text, text, text) IS
'the 11-byte match key of a name given in its parts: first, middle, last and suffix';

CREATE FUNCTION person_match(first text, middle text, last text, suffix text,
                             line1 text, line2 text, city text, state text, zip text)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_person_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_match(text, text, text, text, text, text, text, text, text) IS
'what records of exactly one person share, of a name in its parts: the address match, surname, given name, middle initial and generation';

CREATE FUNCTION household_match(first text, middle text, last text, suffix text,
                                line1 text, line2 text, city text, state text, zip text)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_household_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_match(text, text, text, text, text, text, text, text, text) IS
'what records of exactly one household share, of a name in its parts: the address match and the surname';

CREATE FUNCTION person_agree(first text, middle text, last text, suffix text,
                             line1 text, line2 text, city text, state text, zip text,
                             other_first text, other_middle text, other_last text, other_suffix text,
                             other_line1 text, other_line2 text, other_city text, other_state text,
                             other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_agree_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_agree(text, text, text, text, text, text, text, text, text,
                                 text, text, text, text, text, text, text, text, text) IS
'whether two records, their names in parts, are one person at one address';

CREATE FUNCTION household_agree(first text, middle text, last text, suffix text,
                                line1 text, line2 text, city text, state text, zip text,
                                other_first text, other_middle text, other_last text, other_suffix text,
                                other_line1 text, other_line2 text, other_city text, other_state text,
                                other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_agree_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_agree(text, text, text, text, text, text, text, text, text,
                                    text, text, text, text, text, text, text, text, text) IS
'whether two records, their names in parts, are one household: one address and a surname shared';
