-- Upgrades a server set up with an earlier clockwren.sql, whose stamps were named by their record
-- file's id and their line's place in it, to stamps named by what they are: member, machine,
-- the time as written and IN or OUT. Run once, as the owner of the tables, before the members'
-- programs are updated (psql -v ON_ERROR_STOP=1 -d clockwren -f upgrade-stamp-key.sql); on a
-- server already upgraded it changes nothing.
--
-- Every stored stamp is kept. Only the copies that the old key let in go: the same stamp of the
-- same machine stored again because its record file was edited, replaced or cut short. Of those,
-- the one received first stays.

BEGIN;
LOCK TABLE clockwren.stamps IN ACCESS EXCLUSIVE MODE;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM information_schema.columns
                   WHERE table_schema = 'clockwren' AND table_name = 'stamps' AND column_name = 'file_id') THEN
        RAISE NOTICE 'clockwren.stamps already names stamps by what they are';
        RETURN;
    END IF;
    DELETE FROM clockwren.stamps AS later
        USING clockwren.stamps AS first
        WHERE later.member = first.member AND later.machine_id = first.machine_id
          AND later.stamped_at = first.stamped_at AND later.kind = first.kind
          AND (later.received_at, later.ctid) > (first.received_at, first.ctid);
    ALTER TABLE clockwren.stamps DROP CONSTRAINT stamps_pkey;
    ALTER TABLE clockwren.stamps DROP COLUMN file_id, DROP COLUMN line_offset;
    ALTER TABLE clockwren.stamps ADD PRIMARY KEY (member, machine_id, stamped_at, kind);
    ALTER TABLE clockwren.stamps ALTER COLUMN member SET DEFAULT session_user;
    CREATE INDEX stamps_by_arrival ON clockwren.stamps (member, received_at);
END
$$;

COMMIT;
