-- matchkey 0.2.0: match values, what duplicate finding groups records by.
\echo Use "ALTER EXTENSION matchkey UPDATE TO '0.2.0'" to load this file. \quit

-- Records with equal texts match; text, so that it can be grouped by,
-- indexed and read. A record without a zip has the city in the zip's place:
-- that it joins the one group of its street address with a zip, as the batch
-- tool decides, no single value can say.

CREATE FUNCTION address_match(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                              state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_address_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_match(text, text, text, text, text) IS
'what records at the same address share: zip, street, house number and unit of the standardized address';

CREATE FUNCTION person_match(name text, line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                             state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_person_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_match(text, text, text, text, text, text) IS
'what records of one person share: the address match and the name key';

CREATE FUNCTION household_match(name text, line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                                state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_household_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_match(text, text, text, text, text, text) IS
'what records of one household share: the address match and the surname part of the name key';

CREATE FUNCTION address_match_parts(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                                    state text DEFAULT NULL, zip text DEFAULT NULL,
                                    OUT match_line1 text, OUT match_line2 text, OUT match_city text,
                                    OUT match_zip text, OUT match_street_part text,
                                    OUT match_house_number integer, OUT match_apt_sum integer)
RETURNS record
AS 'MODULE_PATHNAME', 'matchkey_address_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_match_parts(text, text, text, text, text) IS
'the standardized address an address match reads, and its key parts';
