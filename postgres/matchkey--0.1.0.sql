-- matchkey: match keys for mailing-list addresses and names.
\echo Use "CREATE EXTENSION matchkey" to load this file. \quit

-- Text is keyed as UTF-8, so the database's text must have known characters
-- that the server can convert: a SQL_ASCII database stores bytes without
-- saying which characters they are (keys computed from a guess would look
-- right and be wrong), and MULE_INTERNAL has no conversion to UTF-8 (every
-- text but ASCII would fail to key, an insert into an indexed table among
-- them).
DO $$
DECLARE
    db_encoding text := pg_catalog.current_setting('server_encoding');
BEGIN
    IF db_encoding = 'SQL_ASCII' THEN
        RAISE EXCEPTION 'matchkey cannot key text in a SQL_ASCII database'
            USING ERRCODE = 'feature_not_supported',
                  DETAIL = 'SQL_ASCII does not say which characters the bytes are.',
                  HINT = 'Create the extension in a database with a real encoding, UTF8 best.';
    END IF;
    IF db_encoding <> 'UTF8' AND NOT (
            EXISTS (SELECT FROM pg_catalog.pg_conversion
                    WHERE condefault AND conforencoding = pg_catalog.pg_char_to_encoding(db_encoding)
                      AND contoencoding = pg_catalog.pg_char_to_encoding('UTF8'))
            AND EXISTS (SELECT FROM pg_catalog.pg_conversion
                        WHERE condefault AND conforencoding = pg_catalog.pg_char_to_encoding('UTF8')
                          AND contoencoding = pg_catalog.pg_char_to_encoding(db_encoding))) THEN
        RAISE EXCEPTION 'matchkey cannot key text in a % database', db_encoding
            USING ERRCODE = 'feature_not_supported',
                  DETAIL = pg_catalog.format('The server has no conversion between %s and UTF8.', db_encoding),
                  HINT = 'Create the extension in a database with another encoding, UTF8 best.';
    END IF;
END
$$;

-- NULL arguments read as empty text, so none of the functions is STRICT.

CREATE FUNCTION address_key(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                            state text DEFAULT NULL, zip text DEFAULT NULL)
RETURNS bytea
AS 'MODULE_PATHNAME', 'matchkey_address_key'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_key(text, text, text, text, text) IS
'the 13-byte match key of an address';

CREATE FUNCTION address_key_parts(line1 text, line2 text DEFAULT NULL, city text DEFAULT NULL,
                                  state text DEFAULT NULL, zip text DEFAULT NULL,
                                  OUT key bytea, OUT zip_part text, OUT street_part text,
                                  OUT house_number integer, OUT apt_sum integer)
RETURNS record
AS 'MODULE_PATHNAME', 'matchkey_address_key_parts'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION address_key_parts(text, text, text, text, text) IS
'the match key of an address with the parts it was built from';

CREATE FUNCTION name_key(name text)
RETURNS bytea
AS 'MODULE_PATHNAME', 'matchkey_name_key'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

COMMENT ON FUNCTION name_key(text) IS
'the 11-byte match key of a name';
