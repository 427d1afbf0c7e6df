-- matchkey 0.2.0: match values, what duplicate finding groups records by.
\echo Use "ALTER EXTENSION matchkey UPDATE TO '0.2.0'" to load this file. \quit

-- A record's match as text, so that it can be grouped by, indexed and read:
-- the components of the address (and name) that must be equal for records
-- to match exactly, "|" between. Records with equal texts match (but for
-- records without a street, box or route, which match none); records whose
-- texts differ may still match (a typing error in the street's name, a
-- zip or unit missing on one side), which only address_agree and its kin
-- below decide.

CREATE FUNCTION address_match(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                              state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_address_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_match(text, text, text, text, text) IS
'what records at exactly the same address share: zip (or city and state), house number, directions, street, type and unit';

CREATE FUNCTION person_match(name text, line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                             state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_person_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_match(text, text, text, text, text, text) IS
'what records of exactly one person share: the address match, surname, given name, middle initial and generation';

CREATE FUNCTION household_match(name text, line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                                state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS text
AS 'MODULE_PATHNAME', 'matchkey_household_match'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_match(text, text, text, text, text, text) IS
'what records of exactly one household share: the address match and the surname';

-- The columns of `matchkey dupes address --explain`, in its order (the
-- library's unit test checks these names against its own).
CREATE FUNCTION address_match_parts(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                                    state text DEFAULT NULL, zip text DEFAULT NULL,
                                    OUT match_address text, OUT match_house text, OUT match_predirection text,
                                    OUT match_street text, OUT match_type text, OUT match_postdirection text,
                                    OUT match_unit text, OUT match_box text, OUT match_city text,
                                    OUT match_state text, OUT match_zip text)
RETURNS record
AS 'MODULE_PATHNAME', 'matchkey_address_match_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_match_parts(text, text, text, text, text) IS
'the components of an address that matching compares';

-- Whether two records are one, as `matchkey dupes` decides for a list of the
-- two alone: for joins of candidate pairs (on a zip and house number, a key,
-- an address_match). Every argument is needed; NULL reads as empty text.

CREATE FUNCTION address_agree(line1 text, line2 text, city text, state text, zip text,
                              other_line1 text, other_line2 text, other_city text, other_state text,
                              other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_address_agree'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_agree(text, text, text, text, text, text, text, text, text, text) IS
'whether two records are at one address: no component differs, typing errors and a component missing on one side allowed';

CREATE FUNCTION person_agree(name text, line1 text, line2 text, city text, state text, zip text,
                             other_name text, other_line1 text, other_line2 text, other_city text,
                             other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_person_agree'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION person_agree(text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether two records are one person at one address';

CREATE FUNCTION household_agree(name text, line1 text, line2 text, city text, state text, zip text,
                                other_name text, other_line1 text, other_line2 text, other_city text,
                                other_state text, other_zip text)
RETURNS boolean
AS 'MODULE_PATHNAME', 'matchkey_household_agree'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION household_agree(text, text, text, text, text, text, text, text, text, text, text, text) IS
'whether two records are one household: one address and a surname shared';

-- update only: begin
-- 0.2.0 cuts an address line at 39 characters, as the batch tool, Python and
-- addrkey do; 0.1.0 cut it at 40. So for a line of exactly 40 characters
-- address_key and address_key_parts give another key than they gave, and as
-- they are IMMUTABLE, an index or a stored column computed with 0.1.0 no
-- longer finds those rows. What depends on them is named here; keys stored
-- in plain columns cannot be told apart and are said in general. A warning,
-- as an extension's script shows no notice. A new database has nothing
-- made by 0.1.0: its script leaves this out (see CMakeLists.txt).
DO $$
DECLARE
    stale text;
BEGIN
    SELECT string_agg(what, ', ' ORDER BY what) INTO stale
    FROM (SELECT DISTINCT pg_describe_object(d.classid, d.objid, d.objsubid) AS what
          FROM pg_depend d
          JOIN pg_proc p ON d.refclassid = 'pg_proc'::regclass AND d.refobjid = p.oid
          JOIN pg_depend member ON member.classid = 'pg_proc'::regclass AND member.objid = p.oid
                               AND member.refclassid = 'pg_extension'::regclass AND member.deptype = 'e'
          JOIN pg_extension e ON member.refobjid = e.oid AND e.extname = 'matchkey'
          LEFT JOIN pg_class c ON d.classid = 'pg_class'::regclass AND d.objid = c.oid
          LEFT JOIN pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid
          LEFT JOIN pg_class viewed ON r.ev_class = viewed.oid
          WHERE p.proname IN ('address_key', 'address_key_parts')
            AND (c.relkind IN ('i', 'I') OR (c.oid IS NOT NULL AND d.objsubid > 0) OR viewed.relkind = 'm')) found;
    RAISE WARNING '%', 'matchkey 0.2.0 cuts address lines at 39 characters (0.1.0 cut them at 40), so address_key '
        || 'and address_key_parts give other keys for a line of exactly 40 characters: '
        || CASE WHEN stale IS NULL THEN 'no index, generated column or materialized view uses them here; '
                ELSE 'REINDEX, compute again or REFRESH what 0.1.0 made of them: ' || stale || '; ' END
        || 'keys stored in columns of their own must be computed again';
END
$$;
-- update only: end
